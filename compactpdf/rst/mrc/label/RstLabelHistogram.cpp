/*
 * Builds histograms of channel values per label by reading an image and a label image of the same
 * size line by line in step. A shared factory helper checks the two inputs, then initiate() fills
 * the caller's result and gives up the label image, so counting can run once per node. After that
 * the node acts as a plain reader of the colour image. One variant looks up a label for each
 * pixel; the other walks label runs and passes over colour lines that have none.
 */
#include "compactpdf/rst/mrc/label/RstLabelHistogram.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/ops/RstRLELineN.h"

#include <algorithm>
#include <cstring>
#include <new>

// The coding of the label image is left open because the two counting variants need different
// ones; finish_histogram_create() tests it separately. Raw colour is required since pixels are
// addressed as x times samples. A width or height of zero is accepted.
bool RstLabelHistogram::is_label_histogram_pair(const RstHeader& c, const RstHeader& l) {
    return c.bits_per_sample == 8 && c.sample_format == 0 && c.coding == RstHeader::CODING_RAW &&
           c.samples_per_pixel > 0 && l.bits_per_sample == 32 && l.samples_per_pixel == 1 &&
           l.sample_format == 0 && !l.colormap && l.color_type == RstColorType::unknown() &&
           c.width == l.width && c.height == l.height && c.width >= 0 && c.height >= 0;
}

RstLabelHistogram::RstLabelHistogram(RstRead* colour, RstRead* labels)
    : RstProcess(colour), m_labels(labels) {
    add_source(labels);
    const RstHeader h(colour);
    m_width = h.width;
    m_height = h.height;
    m_samples = h.samples_per_pixel;
}

// Clearing the member before end() makes a second call do nothing.
void RstLabelHistogram::release_labels() {
    if (m_labels != nullptr) {
        RstRead* labels = m_labels;
        m_labels = nullptr;
        labels->end(this);
    }
}

// Counting leaves the colour source wherever it stopped, so the first access has to rewind it; the
// flag keeps later reads from starting over.
void RstLabelHistogram::rewind_once() {
    if (!m_rewound) {
        m_rewound = true;
        source()->reset();
    }
}

int RstLabelHistogram::read(uint8_t* line) {
    rewind_once();
    return source()->read(line);
}

int RstLabelHistogram::skip(int n) {
    rewind_once();
    return source()->skip(n);
}

// Setting the flag here keeps the next read from rewinding a second time.
void RstLabelHistogram::reset() {
    m_rewound = true;
    source()->reset();
}

// A failed allocation leaves as bad_alloc, which create_histogram() catches; channels already
// built are freed by their unique_ptr.
RstLabelChannelHistograms::RstLabelChannelHistograms(int32_t n) {
    channels.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
        channels.push_back(std::make_unique<RstHistogramData>(8));
}

namespace {

/// The checks both counting factories share; make builds the node over the two checked readers.
template <class Make>
auto finish_histogram_create(RstRoot* colour, RstRoot* labels, bool missing, int32_t coding, const char* text,
                             Make make) -> decltype(make(nullptr, nullptr)) {
    RstCreateGuard guard(colour, labels);
    auto* c = dynamic_cast<RstRead*>(colour);
    auto* l = dynamic_cast<RstRead*>(labels);
    // The cast gives null for a null input as well as for an object that is no reader, so one test
    // covers both. It has to come before the headers are taken from c and l.
    if (c == nullptr || l == nullptr || missing) {
        rst_mrc_internal::report(INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader lh(l);
    if (!RstLabelHistogram::is_label_histogram_pair(RstHeader(c), lh) || lh.coding != coding) {
        rst_mrc_internal::report(INVALID_DATA, text);
        return nullptr;
    }
    return rst_create_end(make(c, l), guard);
}

} // namespace

RstLabelHistogramForAllLabel*
RstLabelHistogramForAllLabel::create(RstRoot* colour, RstRoot* labels,
                                     std::vector<RstLabelChannelHistograms*>* result, uint32_t labelCount,
                                     const RstRectangleRange* range) {
    return finish_histogram_create(colour, labels, result == nullptr, RstHeader::CODING_RAW,
                                   "RstLabelHistogramForAllLabel::create()", [&](RstRead* c, RstRead* l) {
                                       return new (std::nothrow)
                                           RstLabelHistogramForAllLabel(c, l, result, labelCount, range);
                                   });
}

RstLabelHistogramForAllLabel::RstLabelHistogramForAllLabel(RstRead* colour, RstRead* labels,
                                                           std::vector<RstLabelChannelHistograms*>* result,
                                                           uint32_t labelCount,
                                                           const RstRectangleRange* range)
    : RstLabelHistogram(colour, labels), m_labelCount(labelCount), m_result(result) {
    // The range is copied, so the caller's object need not outlive create().
    if (range != nullptr)
        m_range = std::make_unique<RstRectangleRange>(*range);
}

// Old records are deleted first, so each non-null entry of the vector must be a heap object that
// nobody else deletes. After a failure during counting, the records made so far stay in the
// vector.
bool RstLabelHistogramForAllLabel::initiate() {
    for (RstLabelChannelHistograms* old : *m_result)
        delete old;
    m_result->clear();
    bool ok = true;
    try {
        // The count is widened before 1 is added, so where size_t has 64 bits the largest count
        // does not wrap to 0. The extra element lets a label index its record directly.
        m_result->resize(static_cast<size_t>(m_labelCount) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ok = ok && create_histogram();
    // Done after a failure too, so the label image is not held beyond this call.
    release_labels();
    if (!ok)
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelHistogramForAllLabel::initiate()");
    return ok;
}

bool RstLabelHistogramForAllLabel::create_histogram() {
    std::vector<uint8_t> colourLine;
    std::vector<uint32_t> labelLine;
    try {
        colourLine.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_samples) + 8);
        labelLine.resize(static_cast<size_t>(m_width) + 2);
        // Records are made for all labels up front, so a label without pixels ends with empty
        // histograms, not a null entry.
        for (uint32_t label = 1; label <= m_labelCount; ++label)
            (*m_result)[label] = new RstLabelChannelHistograms(m_samples);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelHistogramForAllLabel::create_histogram()");
        return false;
    }
    const int colourBytes = m_width * m_samples;
    const int labelBytes = m_width * 4;
    RstRead* labels = label_source();
    for (int32_t y = 0; y < m_height; ++y) {
        // A short line from either source ends the counting at once; the counts of earlier rows
        // remain in the result.
        if (source()->read(colourLine.data()) != colourBytes ||
            labels->read(reinterpret_cast<uint8_t*>(labelLine.data())) != labelBytes)
            return false;
        int32_t from = 0;
        int32_t to = m_width - 1;
        // The range is applied only after both lines were read, otherwise rows outside it would
        // put the two sources out of step. Extents are inclusive and cut to the image: at width
        // 100, left 5 and right 200 give columns 5 to 99. A left beyond right counts nothing.
        if (m_range) {
            if (y < m_range->top || y > m_range->bottom || static_cast<size_t>(y) >= m_range->left.size())
                continue;
            from = std::max(from, m_range->left[static_cast<size_t>(y)]);
            to = std::min(to, m_range->right[static_cast<size_t>(y)]);
        }
        for (int32_t x = from; x <= to; ++x) {
            const uint32_t label = labelLine[static_cast<size_t>(x)];
            // Entry 0 is null and a label above the count has no entry, so both must be turned
            // away before the lookup.
            if (label == 0 || label > m_labelCount)
                continue;
            RstLabelChannelHistograms& record = *(*m_result)[label];
            const uint8_t* pixel =
                colourLine.data() + static_cast<size_t>(x) * static_cast<size_t>(m_samples);
            for (int32_t k = 0; k < m_samples; ++k)
                record.channels[static_cast<size_t>(k)]->add(pixel[k], 1);
        }
    }
    return true;
}

RstLabelHistogramForAllLabelRLE*
RstLabelHistogramForAllLabelRLE::create(RstRoot* colour, RstRoot* labels,
                                        std::vector<RstLabelHistogramSet>* result, uint32_t labelCount) {
    return finish_histogram_create(colour, labels, result == nullptr, RstHeader::CODING_RLE_MULTI,
                                   "RstLabelHistogramForAllLabelRLE::create()", [&](RstRead* c, RstRead* l) {
                                       return new (std::nothrow)
                                           RstLabelHistogramForAllLabelRLE(c, l, result, labelCount);
                                   });
}

RstLabelHistogramForAllLabelRLE::RstLabelHistogramForAllLabelRLE(RstRead* colour, RstRead* labels,
                                                                 std::vector<RstLabelHistogramSet>* result,
                                                                 uint32_t labelCount)
    : RstLabelHistogram(colour, labels), m_labelCount(labelCount), m_result(result) {}

bool RstLabelHistogramForAllLabelRLE::initiate() {
    bool ok = true;
    try {
        // One empty set is the pattern for all channels. assign() replaces what the vector held
        // before, and element k belongs to channel k.
        const RstLabelHistogramSet empty(m_labelCount, m_bits);
        m_result->assign(static_cast<size_t>(m_samples), empty);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ok = ok && create_histogram();
    release_labels();
    if (!ok)
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelHistogramForAllLabelRLE::initiate()");
    return ok;
}

bool RstLabelHistogramForAllLabelRLE::create_histogram() {
    RstRead* labels = label_source();
    // A line without runs takes 12 bytes, so the buffer holds at least that much.
    const int labelBytes = std::max(labels->line_bytes(), 12);
    std::vector<uint8_t> colourLine;
    std::vector<uint8_t> labelLine;
    try {
        colourLine.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_samples) + 8);
        labelLine.resize(static_cast<size_t>(labelBytes));
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelHistogramForAllLabelRLE::create_histogram()");
        return false;
    }
    const int colourBytes = m_width * m_samples;
    int pending = 0;
    for (int32_t y = 0; y < m_height; ++y) {
        const int got = labels->read(labelLine.data());
        if (got <= 0)
            return false;
        if (got == 12) {
            ++pending; // no runs: the colour line is not needed
            continue;
        }
        // Unneeded colour lines are skipped in one call just before the next needed one: if rows 0
        // and 1 have no runs and row 2 has, skip(2) and then read() deliver row 2. Lines still
        // pending after the last row are left alone, as the first later access rewinds the source.
        if (pending > 0 && source()->skip(pending) != pending)
            return false;
        pending = 0;
        if (source()->read(colourLine.data()) != colourBytes)
            return false;
        RstRLELineN<uint32_t> runs(labelLine.data(), std::min(got, labelBytes));
        // The run list ends at the first negative start, or at capacity when the line is full.
        for (int32_t i = 0; i < runs.capacity && runs.runs[i].start >= 0; ++i) {
            const uint32_t label = runs.value(i);
            const int32_t s = std::max(runs.runs[i].start, 0);
            const int32_t e = std::min(runs.runs[i].end, m_width - 1);
            // Cutting a run to the row can leave it empty: at width 100, a run 100..120 becomes
            // 100..99 and is passed over.
            if (label == 0 || label > m_labelCount || e < s)
                continue;
            for (int32_t x = s; x <= e; ++x) {
                const uint8_t* pixel =
                    colourLine.data() + static_cast<size_t>(x) * static_cast<size_t>(m_samples);
                for (int32_t k = 0; k < m_samples; ++k)
                    (*m_result)[static_cast<size_t>(k)].add(label, pixel[k]);
            }
        }
    }
    return true;
}
