// Window dilation and erosion of 8-bit masks. Per output line, each widened column is first reduced over
// the window rows to one flag (the target occurs / a pixel differs from the target); a count of flags that
// slides over the window width then answers every pixel in O(1). All bounds are signed, so images narrower
// than the window are served without reading past a line.
#include "compactpdf/rst/ops/RstWindowMorphology.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

namespace {

enum class Kind { Expansion, Shrink };

template <class Node>
RstRoot* create_window_filter(RstRoot* source, const RstFilterWindow& window, const uint8_t* fill,
                              uint8_t target, uint8_t setValue, Kind kind, const char* text) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || window.width < 2 || window.height < 2 || !window.valid()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.coding != RstHeader::CODING_RAW || h.bits_per_sample != 8 || h.samples_per_pixel != 1 ||
        h.width < 1 || (kind == Kind::Shrink && h.sample_format != RstHeader::SAMPLE_UNSIGNED)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) Node(reader, window, fill, target, setValue), guard);
}

/// flags[c] for every widened column c: whether test holds for a pixel of any window row there.
template <class Test>
void column_flags(const RstRingBuffer& ring, int32_t columns, int32_t rows, Test test,
                  std::vector<uint8_t>& flags) {
    flags.assign(static_cast<size_t>(columns), 0);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = ring.row(r);
        for (int32_t c = 0; c < columns; ++c) {
            flags[static_cast<size_t>(c)] =
                static_cast<uint8_t>(flags[static_cast<size_t>(c)] | (test(row[c]) ? 1 : 0));
        }
    }
}

/// Slides the window's width over the column flags: emit(x, n) gets, for output pixel x, how many of
/// the window's columns are flagged.
template <class Emit>
void sweep_window(const std::vector<uint8_t>& flags, int32_t width, int32_t windowWidth, Emit emit) {
    int32_t n = 0;
    for (int32_t c = 0; c < windowWidth - 1; ++c) {
        n += flags[static_cast<size_t>(c)];
    }
    for (int32_t x = 0; x < width; ++x) {
        n += flags[static_cast<size_t>(x + windowWidth - 1)];
        emit(x, n);
        n -= flags[static_cast<size_t>(x)];
    }
}

} // namespace

RstRoot* RstExpansionFilter::create(RstRoot* source, const RstFilterWindow& window, const uint8_t* fill,
                                    uint8_t target, uint8_t setValue) {
    return create_window_filter<RstExpansionFilter>(source, window, fill, target, setValue, Kind::Expansion,
                                                    "RstExpansionFilter::create()");
}

RstExpansionFilter::RstExpansionFilter(RstRead* source, const RstFilterWindow& window, const uint8_t* fill,
                                       uint8_t target, uint8_t setValue)
    : RstFilter<1>(source, window, fill), m_target(target), m_setValue(setValue), m_window(window) {}

int RstExpansionFilter::read(uint8_t* line) {
    if (m_lineCounter >= m_height) {
        return 0;
    }
    if (!m_ring->advance()) {
        return 0;
    }
    const int32_t width = static_cast<int32_t>(m_width);
    const int32_t w = m_window.width;
    const uint8_t target = m_target;
    column_flags(
        *m_ring, width + w - 1, m_window.height, [target](uint8_t v) { return v == target; }, m_columnHit);
    const uint8_t* centre = m_ring->row(m_window.anchor_y) + m_window.anchor_x;
    const uint8_t setValue = m_setValue;
    sweep_window(m_columnHit, width, w,
                 [&](int32_t x, int32_t hits) { line[x] = hits > 0 ? setValue : centre[x]; });
    ++m_lineCounter;
    return line_bytes();
}

RstRoot* RstShrinkFilter::create(RstRoot* source, const RstFilterWindow& window, const uint8_t* fill,
                                 uint8_t target, uint8_t setValue) {
    return create_window_filter<RstShrinkFilter>(source, window, fill, target, setValue, Kind::Shrink,
                                                 "RstShrinkFilter::create()");
}

RstShrinkFilter::RstShrinkFilter(RstRead* source, const RstFilterWindow& window, const uint8_t* fill,
                                 uint8_t target, uint8_t setValue)
    : RstFilter<1>(source, window, fill), m_target(target), m_setValue(setValue), m_window(window) {}

int RstShrinkFilter::read(uint8_t* line) {
    if (m_lineCounter >= m_height) {
        return 0;
    }
    if (!m_ring->advance()) {
        return 0;
    }
    const int32_t width = static_cast<int32_t>(m_width);
    const int32_t w = m_window.width;
    const uint8_t target = m_target;
    column_flags(
        *m_ring, width + w - 1, m_window.height, [target](uint8_t v) { return v != target; }, m_columnHit);
    const uint8_t* centre = m_ring->row(m_window.anchor_y) + m_window.anchor_x;
    const uint8_t setValue = m_setValue;
    sweep_window(m_columnHit, width, w, [&](int32_t x, int32_t differing) {
        line[x] = centre[x] == target && differing > 0 ? setValue : centre[x];
    });
    ++m_lineCounter;
    return line_bytes();
}
