/*
 * Copies operand pixels onto a base image wherever a 1-bit condition image has a set bit.
 * RstPixelConditionalOperation::create() returns the base at once if nothing overlaps; otherwise
 * the command conforms base and operand to each other and create_node() checks, crops and builds
 * the 1-bit or 8-bit node. While lines are read, m_row decides whether condition and operand lines
 * are fetched too, so read(), skip() and reset() must keep it in step with the three sources.
 * RstConformAttribute first works out one reference header for a list of images and then converts
 * each image to it.
 */
#include "compactpdf/rst/ops/RstPixelConditionalOperation.h"

#include "compactpdf/rst/colour/RstApplyColormap.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstReduceColor8xNTo8CCmap.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstClip.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Reported by create_node() for a bad list and for a base depth that has no node class.
constexpr const char* kNodeText = "RstPixelConditionalOP<OPBin>::create()";

RstRoot* conditional_refuse(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
    return nullptr;
}

// Null for a null node as well as for one that is not an RstRead, so a single test covers both.
RstRead* conditional_reader(RstRoot* node) {
    return dynamic_cast<RstRead*>(node);
}

/// Whether condition and operand placed at (x, y) touch the base.
bool overlaps(const RstHeader& b, const RstHeader& c, const RstHeader& o, int32_t x, int32_t y) {
    // Condition and operand count only as far as both reach, so the smaller width and height
    // apply.
    const int64_t w = std::min(c.width, o.width);
    const int64_t h = std::min(c.height, o.height);
    // With w = 10, x = -9 leaves one column on the base and x = -10 leaves none. Widening x before
    // negating it keeps the lowest int32_t from overflowing.
    const bool inX = x >= 0 ? x < b.width : -int64_t{x} < w;
    const bool inY = y >= 0 ? y < b.height : -int64_t{y} < h;
    return inX && inY;
}

} // namespace

RstRoot* RstPixelConditionalOperation::create(RstRoot* base, RstRoot* condition, RstRoot* operand,
                                              const RstPixelConditionalOperationCommand& command, int32_t x,
                                              int32_t y) {
    RstCreateGuard guard(base, condition, operand);
    if (conditional_reader(base) == nullptr || conditional_reader(condition) == nullptr ||
        conditional_reader(operand) == nullptr) {
        return conditional_refuse(INVALID_PARAM, "RstPixelConditionalOperation::create()");
    }
    // Tested before the command runs, so a base that nothing touches is returned as it came,
    // without a change of depth or colour.
    if (!overlaps(RstHeader(base), RstHeader(condition), RstHeader(operand), x, y)) {
        guard.disarm();
        condition->release();
        operand->release();
        return base;
    }
    // The last argument asks the command to conform base and operand; the condition must already
    // be in the form create_node() accepts.
    RstRoot* node = command.create(std::vector<RstRoot*>{base, condition, operand}, x, y, true);
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}

RstRoot* RstPixelConditionalOperation::create_node(const std::vector<RstRoot*>& list, int32_t x, int32_t y) {
    RstCreateGuard guard(list);
    if (list.size() != 3 || conditional_reader(list[0]) == nullptr ||
        conditional_reader(list[1]) == nullptr || conditional_reader(list[2]) == nullptr) {
        return conditional_refuse(INVALID_PARAM, kNodeText);
    }
    RstRoot* base = list[0];
    RstRoot* condition = list[1];
    RstRoot* operand = list[2];
    const RstHeader b(base);
    const RstHeader c(condition);
    const RstHeader o(operand);
    // Repeated here because the command can be called directly, without the test in create().
    if (!overlaps(b, c, o, x, y)) {
        guard.disarm();
        condition->release();
        operand->release();
        return base;
    }
    const char* text = b.bits_per_sample == 1 ? "RstPixelConditionalOP1<OPBin>::create()"
                                              : "RstPixelConditionalOP8<OPBin>::create()";
    if (b.bits_per_sample != 1 && b.bits_per_sample != 8) {
        // A depth without a form is refused under the factory's own text, not as a memory failure.
        return conditional_refuse(NOT_IMPLEMENTED, kNodeText);
    }
    const auto raw = [](const RstHeader& h) {
        return h.sample_format == RstHeader::SAMPLE_UNSIGNED && h.coding == RstHeader::CODING_RAW &&
               !h.colormap;
    };
    // combine() reads condition bits and copies operand pixels unconverted, so the condition must
    // be a 1-bit mask, base and operand must agree in depth, samples and colour type, and all
    // three must be raw and without a map.
    if (c.bits_per_sample != 1 || c.samples_per_pixel != 1 || b.bits_per_sample != o.bits_per_sample ||
        b.samples_per_pixel != o.samples_per_pixel || b.color_type != o.color_type || !raw(b) || !raw(c) ||
        !raw(o)) {
        return conditional_refuse(INVALID_PARAM, text);
    }
    // Condition and operand are cut alike to the part that lies on the base.
    const int64_t w = std::min(c.width, o.width);
    // With a base 100 wide, a condition 40 wide, an operand 30 wide and x = -10, w is 30, left 0,
    // right 20 and cx 10: columns 10 to 29 of both images land on base columns 0 to 19. The
    // overlap test above keeps both differences positive.
    const int64_t h = std::min(c.height, o.height);
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + w, b.width);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + h, b.height);
    const uint32_t cx = static_cast<uint32_t>(std::max(-x, 0));
    const uint32_t cy = static_cast<uint32_t>(std::max(-y, 0));
    condition = RstClip::create(condition, cx, cy, static_cast<uint32_t>(right - left),
                                static_cast<uint32_t>(bottom - top));
    // The operand is clipped only if the condition was, so the one null test below covers both.
    operand = condition == nullptr ? nullptr
                                   : RstClip::create(operand, cx, cy, static_cast<uint32_t>(right - left),
                                                     static_cast<uint32_t>(bottom - top));
    if (operand == nullptr) {
        return nullptr;
    }
    RstRead* const in[3] = {conditional_reader(base), conditional_reader(condition),
                            conditional_reader(operand)};
    const auto px = static_cast<uint32_t>(left);
    const auto py = static_cast<uint32_t>(top);
    RstRoot* node = nullptr;
    // The depth is 1 or 8 by now, so the else branch is the 8-bit form.
    if (b.bits_per_sample == 1) {
        node =
            new (std::nothrow) RstPixelConditionalOP1<RstPixelOperator::Opaque>(in[0], in[1], in[2], px, py);
    } else {
        node =
            new (std::nothrow) RstPixelConditionalOP8<RstPixelOperator::Opaque>(in[0], in[1], in[2], px, py);
    }
    return rst_create_end_node(node, guard);
}

RstPixelConditionalOperation::RstPixelConditionalOperation(RstRead* base, RstRead* condition,
                                                           RstRead* operand, uint32_t x, uint32_t y)
    : m_x(x), m_y(y) {
    // The order fixes the indices used by read(), skip() and header(): 0 base, 1 condition, 2
    // operand.
    add_source(base);
    add_source(condition);
    add_source(operand);
    const RstHeader b(base);
    const RstHeader c(condition);
    m_baseLineBytes = base->line_bytes();
    m_conditionLineBytes = condition->line_bytes();
    m_operandLineBytes = operand->line_bytes();
    // The condition's size stands for the operand's too, because create_node() clips both to the
    // same rectangle.
    m_conditionWidth = static_cast<uint32_t>(c.width);
    m_conditionHeight = static_cast<uint32_t>(c.height);
    m_samples = b.samples_per_pixel;
}

void RstPixelConditionalOperation::header(RstHeader& out) {
    // The base line is changed in place, so the output keeps the base's header.
    out = RstHeader(source_at(0));
}

bool RstPixelConditionalOperation::initiate() {
    // At least one byte is requested even for an empty line, and nothrow turns a failed allocation
    // into a null that is tested below.
    m_condition.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_conditionLineBytes, 1))]);
    m_operand.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_operandLineBytes, 1))]);
    if (!m_condition || !m_operand) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstPixelConditionalOperation::initiate()");
        return false;
    }
    return true;
}

int RstPixelConditionalOperation::read(uint8_t* line) {
    // The base line goes straight into the caller's buffer, which combine() then alters.
    if (source_at(0)->read(line) != m_baseLineBytes) {
        return 0;
    }
    // Counts base rows delivered. With m_y = 5 and a condition 3 rows high, only rows 5, 6 and 7
    // fetch the other two sources; reading them outside that window would shift them against the
    // base.
    const uint32_t row = m_row++;
    if (row < m_y || row >= m_y + m_conditionHeight) {
        return m_baseLineBytes;
    }
    // A short line from either source ends the image, as a short base line does.
    if (source_at(1)->read(m_condition.get()) != m_conditionLineBytes ||
        source_at(2)->read(m_operand.get()) != m_operandLineBytes) {
        return 0;
    }
    combine(line, m_condition.get(), m_operand.get());
    return m_baseLineBytes;
}

template <RstPixelOperator Operator>
void RstPixelConditionalOP1<Operator>::combine(uint8_t* line, const uint8_t* mask, const uint8_t* op) {
    // Works bit by bit because m_x need not be a multiple of 8, so source and target bits can sit
    // at different places in their bytes. With m_x = 3, j = 6 tests bit 1 of mask byte 0 and
    // changes base pixel 9, which is mask 0x40 in line byte 1. Where the condition bit is clear,
    // the base bit stays.
    for (uint32_t j = 0; j < m_conditionWidth; ++j) {
        if ((mask[j >> 3] >> (7 - (j & 7))) & 1) {
            const uint32_t x = m_x + j;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            if ((op[j >> 3] >> (7 - (j & 7))) & 1) {
                line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | bit);
            } else {
                line[x >> 3] = static_cast<uint8_t>(line[x >> 3] & ~bit);
            }
        }
    }
}

template <RstPixelOperator Operator>
void RstPixelConditionalOP8<Operator>::combine(uint8_t* line, const uint8_t* mask, const uint8_t* op) {
    const size_t n = static_cast<size_t>(m_samples);
    // One condition bit governs all n samples of a pixel. With m_x = 10, n = 3 and j = 2, operand
    // bytes 6 to 8 go to line bytes 36 to 38.
    for (uint32_t j = 0; j < m_conditionWidth; ++j) {
        const uint8_t m = mask[j >> 3];
        // Only a whole clear byte inside the width is jumped; adding 7 leaves the last step to the
        // loop's ++j. At width 12, j = 0 may jump to 8, but the last four pixels are tested
        // singly.
        if (m == 0 && (j & 7) == 0 && j + 8 <= m_conditionWidth) {
            j += 7; // eight clear pixels at once
            continue;
        }
        if ((m >> (7 - (j & 7))) & 1) {
            std::memcpy(line + (m_x + j) * n, op + j * n, n);
        }
    }
}

// The combine() templates are defined in this source file, so the forms other files may link to
// are instantiated here. Another operator would need its own lines here and its own choice in
// create_node().
template class RstPixelConditionalOP1<RstPixelOperator::Opaque>;
template class RstPixelConditionalOP8<RstPixelOperator::Opaque>;

int RstPixelConditionalOperation::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    // The base may skip fewer than n rows, so everything below uses its own count r.
    const int r = source_at(0)->skip(n);
    // The part of the skipped rows that lies in the condition's window. With m_row = 2, r = 10,
    // m_y = 5 and a height of 4, from is 5 and to is 9, so condition and operand skip 4 rows. A
    // range wholly outside the window gives to <= from and leaves them where they are.
    const int64_t from = std::max<int64_t>(m_row, m_y);
    const int64_t to = std::min<int64_t>(int64_t{m_row} + r, int64_t{m_y} + m_conditionHeight);
    if (to > from) {
        source_at(1)->skip(static_cast<int>(to - from));
        source_at(2)->skip(static_cast<int>(to - from));
    }
    m_row += static_cast<uint32_t>(r);
    return r;
}

void RstPixelConditionalOperation::reset() {
    // Must go back together with the sources, or the row window would no longer match the lines
    // they deliver.
    m_row = 0;
    for (size_t i = 0; i < 3; ++i) {
        source_at(i)->reset();
    }
}

// ---- conforming -----------------------------------------------------------------------------------------

RstConformAttribute::RstConformAttribute(const RstBinarize::BinarizeCommand* command) : m_command(command) {
    // The object is still built after this report; conform() then leaves each image unchanged
    // because m_command is null.
    if (command == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstConformAttribute::RstConformAttribute()");
    }
}

bool RstConformAttribute::same_colormap(const RstHeader& h, const RstHeader& r) {
    // Two images without maps do not count as sharing one. The depth must match too, and identical
    // handles spare the comparison of contents.
    return h.colormap && r.colormap && h.bits_per_sample == r.bits_per_sample &&
           (h.colormap.get() == r.colormap.get() || *h.colormap == *r.colormap);
}

void RstConformAttribute::widen(RstHeader& r, const RstHeader& h) {
    // One raw image makes the reference raw; it stays run-length only if no raw image is merged
    // in.
    if (h.coding == RstHeader::CODING_RAW) {
        r.coding = RstHeader::CODING_RAW;
    }
    // Channels come from the colour type where there is one. This matters when conform_all() has
    // just dropped a map: an indexed pixel has one sample, while its colour type can name more
    // channels.
    const int32_t rChannels = r.color_type != nullptr ? r.color_type->channels() : r.samples_per_pixel;
    const int32_t hChannels = h.color_type != nullptr ? h.color_type->channels() : h.samples_per_pixel;
    r.samples_per_pixel = rChannels;
    // Depth and channels only grow. A 1-bit, 1-channel reference meeting an 8-bit, 3-channel image
    // takes its depth and colour type; a 3-channel reference meeting an 8-bit, 1-channel image
    // takes only the depth. At equal channel counts the deeper image's type wins, and at equal
    // depth the reference keeps its own.
    if (r.bits_per_sample < h.bits_per_sample) {
        r.bits_per_sample = h.bits_per_sample;
        if (hChannels >= rChannels) {
            r.color_type = h.color_type;
            r.samples_per_pixel = hChannels;
        }
    } else if (hChannels > rChannels) {
        r.color_type = h.color_type;
        r.samples_per_pixel = hChannels;
    }
}

void RstConformAttribute::conform_all(std::vector<RstRoot*>& list, bool keepFirst, int mode) const {
    if (list.size() < 2) {
        return;
    }
    size_t first = 0;
    // Null entries are passed over, so the reference starts from the first image present.
    while (first < list.size() && list[first] == nullptr) {
        ++first;
    }
    if (first == list.size()) {
        return;
    }
    RstHeader reference(list[first]);
    const RstHeader firstHeader = reference;
    for (size_t i = first + 1; i < list.size(); ++i) {
        if (list[i] == nullptr) {
            continue;
        }
        const RstHeader h(list[i]);
        // A map survives only while every later image shares it. At the first mismatch it is
        // dropped and the reference widened, even with keepFirst; after that keepFirst stops
        // further widening.
        if (reference.colormap) {
            if (!same_colormap(h, reference)) {
                reference.colormap = RstCountedHandle<RstColormap>();
                widen(reference, h);
            }
        } else if (!keepFirst) {
            widen(reference, h);
        }
    }
    if (reference.colormap) {
        return; // all share one map
    }
    // In mode 2 the first image decides the coding of a 1-bit result, undoing a switch to raw made
    // by widen().
    if (mode == 2 && reference.bits_per_sample == 1 && reference.samples_per_pixel == 1) {
        reference.coding = firstHeader.coding;
    }
    // Entries are references, so each converted image replaces its slot, and a failed one leaves
    // null there for the caller to test.
    for (RstRoot*& entry : list) {
        if (entry != nullptr) {
            conform(entry, reference, mode);
        }
    }
}

void RstConformAttribute::conform(RstRoot*& image, const RstHeader& r, int mode) const {
    if (image == nullptr || m_command == nullptr) {
        return;
    }
    RstHeader h(image);
    if (same_colormap(r, h)) {
        return;
    }
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        if (r.coding == RstHeader::CODING_RAW) {
            // In modes 1 to 3 a run-length image that already has the reference's depth and colour
            // type is left encoded; otherwise it is decoded and goes on to the conversions below.
            if (mode >= 1 && mode <= 3 && r.bits_per_sample == 1 && r.color_type == h.color_type) {
                return;
            }
            image = RstDecodeRLE::create(image);
        } else {
            // With a run-length reference only mode 0 decodes; the other modes keep the runs.
            // Either way no depth or colour step follows.
            if (mode == 0) {
                image = RstDecodeRLE::create(image);
            }
            return;
        }
        if (image == nullptr) {
            return;
        }
    }
    if (r.bits_per_sample == 1) {
        if (r.colormap) {
            RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstConformAttribute::conform()");
            image = nullptr;
            return;
        }
        // Colours are resolved before binarize() reduces the image to black and white. Each step
        // passes a null on, so a failure anywhere ends as a null image.
        RstRoot* node = RstTransformColorTo::create(conditional_reader(image), r.color_type);
        node = node == nullptr ? nullptr : RstApplyColormap::create(node);
        node = node == nullptr ? nullptr : m_command->binarize(node);
        // Mode 1 encodes each 1-bit result as runs; mode 2 does so only if the reference is
        // run-length.
        if (node != nullptr && (mode == 1 || (mode == 2 && r.coding == RstHeader::CODING_RLE_BILEVEL))) {
            node = RstEncodeRLE::create(node);
        }
        image = node;
        return;
    }
    if (r.bits_per_sample == 8) {
        // Bits become 0 or 255 before the colour conversion, and a remaining map is resolved after
        // it. The final reduction needs a mapped reference, which conform_all() does not pass on.
        RstRoot* node = RstConvertBits1To8::create(image, 0, 255);
        node =
            node == nullptr ? nullptr : RstTransformColorTo::create(conditional_reader(node), r.color_type);
        node = node == nullptr ? nullptr : RstApplyColormap::create(node);
        if (node != nullptr && r.colormap) {
            node = RstReduceColor8xNTo8CCmap::create(node, r.colormap.get());
        }
        image = node;
        return;
    }
    RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, "RstConformAttribute::conform()");
    image = nullptr;
}

RstRoot* RstPixelConditionalOPCommand<RstPixelOperator::Opaque>::create(const std::vector<RstRoot*>& list,
                                                                        int32_t x, int32_t y,
                                                                        bool conform) const {
    constexpr const char* kText = "RstPixelConditionalOPCommand<OPBin>::create()";
    RstCreateGuard guard(list);
    if (list.size() != 3 || list[0] == nullptr || list[1] == nullptr || list[2] == nullptr) {
        return conditional_refuse(INVALID_PARAM, kText);
    }
    std::vector<RstRoot*> three = list;
    if (conform) {
        // Static because the conformer keeps only a pointer to it, and one constant object serves
        // all calls.
        static const RstBinarize::EDFloyd kFloyd;
        const RstConformAttribute conformer(&kFloyd);
        // The condition stays out of the pair, since it is a mask and must not widen the
        // reference. With keepFirst false the base can change too: a 1-bit grey base and an 8-bit,
        // 3-channel operand both become 8-bit with 3 samples.
        std::vector<RstRoot*> pair{three[0], three[2]};
        conformer.conform_all(pair, false, 3);
        if (pair[0] == nullptr || pair[1] == nullptr) {
            return nullptr;
        }
        // A map left here is one that both images share, because conform_all() returns early for
        // that case. create_node() refuses maps, so both are expanded; testing pair[1] covers a
        // failure of either.
        if (RstHeader(pair[0]).colormap) {
            pair[0] = RstApplyColormap::create(pair[0]);
            pair[1] = pair[0] == nullptr ? nullptr : RstApplyColormap::create(pair[1]);
            if (pair[1] == nullptr) {
                return nullptr;
            }
        }
        three[0] = pair[0];
        three[2] = pair[1];
    }
    RstRoot* node = RstPixelConditionalOperation::create_node(three, x, y);
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}
