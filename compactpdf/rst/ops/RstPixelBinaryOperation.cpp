// Two-input pixel operations: the raw kernels (same size, operand at a byte offset, 1-bit operands on or
// off a byte boundary) and the run-length AND and OR.
//
// 1-bit placement: operand column j lands on base column x + j. Each base byte b that the operand touches
// is combined with the operand's eight bits aligned to it (a) under a keep mask k of the base bits that lie
// outside the operand's columns: AND b & (a | k), OR b | (a & ~k), PASTE (a & ~k) | (b & k).
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstPixelNot.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/ops/RstRLERunSet.h"
#include "compactpdf/rst/ops/RunLineCheck.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using Op = RstPixelBinaryOperation::Op;

namespace {

// Gives false so that a check can report and leave in one statement; the factories that return a
// pointer call it and then return null themselves. The report names no node because none has been
// built yet.
bool fail(int32_t status, const std::string& text) {
    RstEnvironment::instance()->report(nullptr, status, text);
    return false;
}

// With b = 0xCC, a = 0x05 and keep = 0xF0, AND gives 0xC4, OR gives 0xCD and PASTE gives 0xC5; the
// upper four bits stay 0xC in all three cases. The last branch takes every other operation as
// PASTE.
template <Op O> inline uint8_t combine_byte(uint8_t b, uint8_t a, uint8_t keep) {
    if constexpr (O == Op::And) {
        return static_cast<uint8_t>(b & (a | keep));
    } else if constexpr (O == Op::Or) {
        return static_cast<uint8_t>(b | (a & ~keep));
    } else {
        return static_cast<uint8_t>((a & ~keep) | (b & keep));
    }
}

// The comparison comes before the subtraction because the cast back to a byte would turn 10 - 30
// into 236. For b = 10 and a = 30, Sub gives 0 and Diff gives 20. AND and OR work bit by bit, so
// they also suit bytes that hold 1-bit pixels or parts of deeper samples.
template <Op O> inline uint8_t combine_sample(uint8_t b, uint8_t a) {
    if constexpr (O == Op::And) {
        return static_cast<uint8_t>(b & a);
    } else if constexpr (O == Op::Or) {
        return static_cast<uint8_t>(b | a);
    } else if constexpr (O == Op::Sub) {
        return static_cast<uint8_t>(b > a ? b - a : 0);
    } else if constexpr (O == Op::Diff) {
        return static_cast<uint8_t>(b > a ? b - a : a - b);
    } else {
        return a;
    }
}

/// Same-size node: combines every byte of the line.
template <Op O> class SameSizeNode final : public RstPixelBinaryOperationSameSize {
public:
    SameSizeNode(RstRead* base, RstRead* operand) : RstPixelBinaryOperationSameSize(base, operand) {}

protected:
    void combine_line(uint8_t* line) override {
        // Lines of equal width may still differ in byte length, so the loop stops at the shorter
        // one. Base bytes beyond it stay as they were read.
        const int n = std::min(m_baseLineBytes, m_operandLineBytes);
        const uint8_t* a = m_operandLine.get();
        for (int i = 0; i < n; ++i) {
            line[i] = combine_sample<O>(line[i], a[i]);
        }
    }
};

/// 8-bit operand at a byte offset: samples x samples-per-pixel bytes in.
template <Op O> class PlacedBytesNode final : public RstPixelBinaryOperationDifferentSize {
public:
    PlacedBytesNode(RstRead* base, RstRead* operand, uint32_t x, uint32_t y, size_t offset, size_t bytes)
        : RstPixelBinaryOperationDifferentSize(base, operand, x, y), m_offset(offset), m_bytes(bytes) {}

protected:
    void combine_line(uint8_t* line) override {
        const uint8_t* a = m_operandLine.get();
        // Bytes outside the m_bytes from m_offset on keep the base's values. There is no bounds
        // test here: placed() has already made sure that the operand ends inside the base line.
        uint8_t* b = line + m_offset;
        for (size_t i = 0; i < m_bytes; ++i) {
            b[i] = combine_sample<O>(b[i], a[i]);
        }
    }

private:
    size_t m_offset;
    size_t m_bytes;
};

/// 1-bit operand of width Wo at column x (on or off a byte boundary).
template <Op O> class PlacedBitsNode final : public RstPixelBinaryOperationDifferentSize {
public:
    PlacedBitsNode(RstRead* base, RstRead* operand, uint32_t x, uint32_t y, uint32_t operandWidth)
        : RstPixelBinaryOperationDifferentSize(base, operand, x, y), m_width(operandWidth) {
        // Needs operandWidth >= 1, as zero would wrap the subtraction at x = 0; placed() refuses
        // such an operand. For x = 5 and width 6 the operand covers columns 5..10, so m_first is
        // 0, m_last is 1 and m_shift is 5.
        m_first = x / 8;
        m_last = (x + operandWidth - 1) / 8;
        m_shift = x % 8;
        const uint32_t end = x + operandWidth; // one past the operand's last column
        // The leftmost pixel is the highest bit, so the columns before the operand are the top
        // m_shift bits: a shift of 5 gives 0xF8.
        m_firstKeep = static_cast<uint8_t>(0xFF00u >> m_shift);
        // Keeps the columns after the operand: end = 11 gives 0xFF >> 3 = 0x1F. When end falls on
        // a byte boundary the operand fills its last byte, and the plain shift by 0 would wrongly
        // keep all of it, hence the separate 0.
        m_lastKeep = static_cast<uint8_t>(end % 8 == 0 ? 0 : (0xFFu >> (end % 8)));
        // When the operand lies within one byte, both edges must be kept at once, and
        // combine_line() takes m_firstKeep for its first byte. For x = 2 and width 3, 0xC0 and
        // 0x07 join to 0xC7, which leaves the three bits 0x38 to the operand.
        if (m_first == m_last) {
            m_firstKeep = static_cast<uint8_t>(m_firstKeep | m_lastKeep);
            m_lastKeep = m_firstKeep;
        }
        m_operandBytes = (operandWidth + 7) / 8;
    }

protected:
    void combine_line(uint8_t* line) override {
        const uint8_t* a = m_operandLine.get();
        const uint32_t s = m_shift;
        const uint32_t n = m_last - m_first + 1;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t aligned;
            if (s == 0) {
                aligned = a[i];
            } else {
                // An aligned byte takes the low s bits of the previous operand byte and the high
                // bits of the current one. With s = 3 and a[0] = 0xB4, the first byte is 0x16 and
                // the second starts from 0x80. The operand can touch one base byte more than it
                // has itself: width 8 at x = 5 has 1 byte but touches 2, so the missing byte is
                // read as 0.
                const uint32_t hi = i >= 1 && i - 1 < m_operandBytes ? a[i - 1] : 0;
                const uint32_t lo = i < m_operandBytes ? a[i] : 0;
                aligned = static_cast<uint8_t>((hi << (8 - s)) | (lo >> s));
            }
            // Inner bytes belong wholly to the operand and keep nothing. At the edges the mask
            // also hides the operand's padding bits and the zeros shifted in, so neither can
            // change the base.
            uint8_t keep = 0;
            if (i == 0) {
                keep = m_firstKeep;
            } else if (i == n - 1) {
                keep = m_lastKeep;
            }
            uint8_t& b = line[m_first + i];
            b = combine_byte<O>(b, aligned, keep);
        }
    }

private:
    uint32_t m_width;
    uint32_t m_first = 0;
    uint32_t m_last = 0;
    uint32_t m_shift = 0;
    uint32_t m_operandBytes = 0;
    uint8_t m_firstKeep = 0;
    uint8_t m_lastKeep = 0;
};

// ---- run-length AND and OR --------------------------------------------------------------------------

using rstops::checked_runs;
using rstops::load_runs;

// Combines two bilevel run lines of equal width by union or intersection, without expanding them
// to pixels. One class serves both operations: m_unite chooses between them, and m_text holds the
// class name that the reports start with.
class RunLineSameSizeNode : public RstCompose {
public:
    RunLineSameSizeNode(RstRead* a, RstRead* b, bool unite, const std::string& text)
        : m_unite(unite), m_text(text) {
        add_source(a);
        add_source(b);
        const RstHeader h(a);
        m_width = h.width;
        // A union can have more runs than either input, for example pixel 0 in one and pixel 2 in
        // the other, so the first source's line size alone would not be enough.
        m_lineBytes = std::max(a->line_bytes(), RstRLELine::max_line_size(h.width));
    }
    void header(RstHeader& out) override { out = RstHeader(first()); }
    bool initiate() override {
        m_a.reset(new (std::nothrow) uint8_t[static_cast<size_t>(first()->line_bytes())]);
        m_b.reset(new (std::nothrow) uint8_t[static_cast<size_t>(second()->line_bytes())]);
        if (!m_a || !m_b) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, m_text + "::initiate()");
            return false;
        }
        return true;
    }
    int read(uint8_t* line) override {
        const int na = first()->read(m_a.get());
        const int nb = second()->read(m_b.get());
        if (na <= 0 || nb <= 0) {
            return 0;
        }
        // Both lines are validated before any run is loaded, because the merge routines below are
        // given sorted, separated runs. A negative count marks a malformed line and ends the
        // image.
        const int32_t ra = checked_runs(m_a.get(), na, m_width);
        const int32_t rb = checked_runs(m_b.get(), nb, m_width);
        if (ra < 0 || rb < 0) {
            RstEnvironment::instance()->report(this, INVALID_DATA, m_text + "::read()");
            return 0;
        }
        const std::vector<RstRLERun> a = load_runs(m_a.get(), ra);
        const std::vector<RstRLERun> b = load_runs(m_b.get(), rb);
        std::vector<RstRLERun> out;
        out.reserve(a.size() + b.size());
        if (m_unite) {
            rst_run_set::unite(a, b, out);
        } else {
            rst_run_set::intersect(a, b, out);
        }
        // The pair (-1, -1) closes the line and is part of the returned size: 3 runs make 4 * 8 =
        // 32 bytes. The return value is thus the bytes used, not m_lineBytes.
        out.push_back(RstRLERun{-1, -1});
        const int bytes = static_cast<int>(out.size() * 8);
        if (bytes > m_lineBytes) {
            return 0; // cannot happen for checked (separated) runs
        }
        std::memcpy(line, out.data(), static_cast<size_t>(bytes));
        return bytes;
    }
    int skip(int n) override {
        if (n <= 0) {
            return 0;
        }
        // The second source follows the number of rows the first really skipped, so a short skip
        // does not separate them.
        const int r = first()->skip(n);
        return second()->skip(r);
    }
    void reset() override {
        first()->reset();
        second()->reset();
    }
    int line_bytes() override { return m_lineBytes; }

private:
    RstRead* first() const { return static_cast<RstRead*>(sources()[0]); }
    RstRead* second() const { return static_cast<RstRead*>(sources()[1]); }

    bool m_unite;
    std::string m_text;
    int32_t m_width = 0;
    int m_lineBytes = 0;
    std::unique_ptr<uint8_t[]> m_a;
    std::unique_ptr<uint8_t[]> m_b;
};

// ---- factory checks -----------------------------------------------------------------------------------

struct Pair {
    // base is list[0], which supplies the result's header, and operand is list[1]. Both are plain
    // pointers here; the ownership lies with the guard of the factory that fills the pair.
    RstRead* base;
    RstRead* operand;
    RstHeader hb;
    RstHeader ho;
};

/// The two-image test: -2 unless the list holds two readers.
bool two_images(const std::vector<RstRoot*>& list, Pair& p, const std::string& text) {
    if (list.size() != 2) {
        return fail(INVALID_PARAM, text);
    }
    p.base = dynamic_cast<RstRead*>(list[0]);
    p.operand = dynamic_cast<RstRead*>(list[1]);
    if (p.base == nullptr || p.operand == nullptr) {
        return fail(INVALID_PARAM, text);
    }
    // The headers are read only once both casts have succeeded, so a caller may use all four
    // fields after a true result and none of them after a false one.
    p.hb = RstHeader(p.base);
    p.ho = RstHeader(p.operand);
    return true;
}

// Two images without a map agree, and a map on one side only does not. Comparing the pointers
// first spares the comparison of contents when both share one map. PASTE needs this because it
// copies samples unchanged into an image that keeps the base's map.
bool same_colormap(const RstHeader& a, const RstHeader& b) {
    if (!a.colormap && !b.colormap) {
        return true;
    }
    if (!a.colormap || !b.colormap) {
        return false;
    }
    return a.colormap.get() == b.colormap.get() || *a.colormap == *b.colormap;
}

/// Headers that agree in depth, samples, sample format 0, coding 0 or 15 and colour type.
bool headers_agree(const RstHeader& a, const RstHeader& b) {
    // Only the first image's coding is tested against the two accepted values, since the codings
    // have already been found equal. The depth is compared but not limited, so each factory has to
    // restrict it where its kernel requires that.
    return a.bits_per_sample == b.bits_per_sample && a.samples_per_pixel == b.samples_per_pixel &&
           a.sample_format == RstHeader::SAMPLE_UNSIGNED && b.sample_format == RstHeader::SAMPLE_UNSIGNED &&
           a.coding == b.coding &&
           (a.coding == RstHeader::CODING_RAW || a.coding == RstHeader::CODING_RLE_BILEVEL) &&
           a.color_type == b.color_type;
}

// Colour maps are refused even when they are equal, because combining two map indices does not
// combine the colours they stand for.
bool same_size_checks(const Pair& p, const std::string& text) {
    if (p.hb.width != p.ho.width || p.hb.height != p.ho.height || !headers_agree(p.hb, p.ho) ||
        p.hb.colormap || p.ho.colormap) {
        return fail(INVALID_DATA, text);
    }
    return true;
}

template <Op O> RstRoot* make_same_size(RstRead* base, RstRead* operand, RstCreateGuard& guard) {
    return rst_create_end(new (std::nothrow) SameSizeNode<O>(base, operand), guard);
}

/// The same-size raw or run-length node of AND or OR.
template <Op O> RstRoot* same_size_and_or(const std::vector<RstRoot*>& list, const char* text) {
    RstCreateGuard guard(list);
    Pair p{};
    if (!two_images(list, p, text) || !same_size_checks(p, text)) {
        return nullptr;
    }
    // Run lines hold column numbers, which the byte kernel would combine as if they were pixels,
    // so they go to the run-length factories. Those repeat the pair checks and report under their
    // own text. Once a node exists it has taken over the images, and this guard must let go.
    if (p.hb.coding == RstHeader::CODING_RLE_BILEVEL) {
        RstRoot* node =
            O == Op::And ? RstPixelAndSameSizeRLE1::create(list) : RstPixelOrSameSizeRLE1::create(list);
        if (node != nullptr) {
            guard.disarm();
        }
        return node;
    }
    return make_same_size<O>(p.base, p.operand, guard);
}

template <Op O> RstRoot* run_line_same_size(const std::vector<RstRoot*>& list, const char* text) {
    RstCreateGuard guard(list);
    Pair p{};
    if (!two_images(list, p, text)) {
        return nullptr;
    }
    if (p.hb.width != p.ho.width || p.hb.height != p.ho.height || p.hb.samples_per_pixel != 1 ||
        p.ho.samples_per_pixel != 1 || p.hb.sample_format != 0 || p.ho.sample_format != 0 ||
        p.hb.bits_per_sample != 1 || p.ho.bits_per_sample != 1 ||
        p.hb.coding != RstHeader::CODING_RLE_BILEVEL || p.ho.coding != RstHeader::CODING_RLE_BILEVEL ||
        p.hb.color_type != p.ho.color_type) {
        fail(INVALID_DATA, text);
        return nullptr;
    }
    // Cuts the text at the first "::", so "RstPixelAndSameSizeRLE1::create()" leaves
    // "RstPixelAndSameSizeRLE1", to which the node adds "::initiate()" or "::read()".
    const std::string name(text);
    return rst_create_end(new (std::nothrow) RunLineSameSizeNode(p.base, p.operand, O == Op::Or,
                                                                 name.substr(0, name.find("::"))),
                          guard);
}

/// Which node a factory builds: any its family chooses (the family factories), or one variant (the
/// variant factories, which repeat the family's checks under their own text).
enum class Variant {
    Any,       ///< RstPixelAnd, RstPixelOr, RstPaste, RstPixelSub
    Bytes,     ///< RstPixelAndN, RstPixelOrN, RstPasteN: 8 bits at a byte offset
    Aligned,   ///< RstPixelAnd1xoff8, RstPixelOr1xoff8, RstPaste1xoff8: 1 bit, x mod 8 = 0
    Unaligned, ///< RstPixelAnd1xoffnon8, RstPixelOr1xoffnon8, RstPaste1xoffnon8: 1 bit, x mod 8 != 0
};

using Factory = RstRoot* (*)(const std::vector<RstRoot*>&, uint32_t, uint32_t);

/// The factory of operation O's variant.
template <Op O> Factory variant_factory(Variant v) {
    // The last branch answers for every operation other than AND and OR with the PASTE factories,
    // so a call for Sub or Diff would build the wrong node. placed() therefore calls this for AND,
    // OR and PASTE alone.
    if constexpr (O == Op::And) {
        return v == Variant::Bytes
                   ? RstPixelAndN::create
                   : (v == Variant::Aligned ? RstPixelAnd1xoff8::create : RstPixelAnd1xoffnon8::create);
    } else if constexpr (O == Op::Or) {
        return v == Variant::Bytes
                   ? RstPixelOrN::create
                   : (v == Variant::Aligned ? RstPixelOr1xoff8::create : RstPixelOr1xoffnon8::create);
    } else {
        return v == Variant::Bytes
                   ? RstPasteN::create
                   : (v == Variant::Aligned ? RstPaste1xoff8::create : RstPaste1xoffnon8::create);
    }
}

/// The variant choice of AND, OR, PASTE and SUB, or the checks and node of one variant.
template <Op O>
RstRoot* placed(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y, const char* text,
                Variant variant = Variant::Any) {
    // The order of the steps matters. Headers and colour maps are checked first, then equal sizes
    // at (0, 0) leave for the same-size factories, and only then are bounds and coding tested.
    // Run-length pairs are accepted by that early exit alone, so moving the coding test above it
    // would shut them out.
    RstCreateGuard guard(list);
    Pair p{};
    if (!two_images(list, p, text)) {
        return nullptr;
    }
    // x = 16 suits the aligned form and x = 19 the unaligned one; the opposite pairing is a
    // parameter error, whatever the images hold.
    if ((variant == Variant::Aligned && x % 8 != 0) || (variant == Variant::Unaligned && x % 8 == 0)) {
        fail(INVALID_PARAM, text);
        return nullptr;
    }
    // Looking at the operand is enough, because headers_agree() in the next test requires the base
    // to have the same depth and sample count.
    const bool variantDepth =
        variant == Variant::Any ||
        (variant == Variant::Bytes ? p.ho.bits_per_sample == 8
                                   : p.ho.bits_per_sample == 1 && p.ho.samples_per_pixel == 1);
    if (!headers_agree(p.hb, p.ho) || !variantDepth) {
        fail(INVALID_DATA, text);
        return nullptr;
    }
    // PASTE moves samples unchanged and so accepts equal maps. The other operations calculate with
    // the samples and accept no map at all.
    const bool mapsOk = O == Op::Paste ? same_colormap(p.hb, p.ho) : (!p.hb.colormap && !p.ho.colormap);
    if (!mapsOk) {
        fail(INVALID_DATA, text);
        return nullptr;
    }
    // The unaligned forms never see x = 0.
    const bool sameSize = p.hb.width == p.ho.width && p.hb.height == p.ho.height && x == 0 && y == 0;
    // The Bytes and Aligned variants take this exit too, so a whole-size pair gets the simpler
    // node that combines full lines. Errors found from here on carry the same-size factory's text.
    if (sameSize && variant != Variant::Unaligned) {
        RstRoot* node = nullptr;
        switch (O) {
        case Op::And:
            node = RstPixelAndSameSize::create(list);
            break;
        case Op::Or:
            node = RstPixelOrSameSize::create(list);
            break;
        case Op::Sub:
            node = RstPixelSubSameSize::create(list);
            break;
        default:
            // PASTE of a whole-size operand: the operand is the result.
            guard.disarm();
            // The guard no longer covers either image at this point, so the unused base has to be
            // released by hand, while the operand passes to the caller.
            p.base->release();
            return p.operand;
        }
        if (node != nullptr) {
            guard.disarm();
        }
        return node;
    }
    // The sums are formed in 64 bits because x = 4294967295 plus width 1 would wrap to 0 in 32
    // bits and pass. On a base 100 wide, an operand 20 wide fits at x = 80 but not at 81. The
    // kernels rely on this test and check no bounds of the base line themselves.
    if (static_cast<uint64_t>(x) + static_cast<uint32_t>(p.ho.width) > static_cast<uint32_t>(p.hb.width) ||
        static_cast<uint64_t>(y) + static_cast<uint32_t>(p.ho.height) > static_cast<uint32_t>(p.hb.height) ||
        p.ho.width < 1 || p.ho.height < 1) {
        fail(INVALID_PARAM, text);
        return nullptr;
    }
    if (p.hb.coding != RstHeader::CODING_RAW) {
        // Run pairs are no pixel bytes: only equal sizes at (0, 0) combine run-length images.
        fail(INVALID_DATA, text);
        return nullptr;
    }
    if constexpr (O == Op::And || O == Op::Or || O == Op::Paste) {
        // The chosen factory calls placed() again with a fixed variant, so this branch is not
        // entered a second time. The second pass repeats the checks under the variant's text and
        // is stricter: 1-bit images with several samples come this far but fail its depth test.
        if (variant == Variant::Any && (p.hb.bits_per_sample == 8 || p.hb.bits_per_sample == 1)) {
            // The family hands the pair to its variant's factory.
            const Variant chosen = p.hb.bits_per_sample == 8
                                       ? Variant::Bytes
                                       : (x % 8 == 0 ? Variant::Aligned : Variant::Unaligned);
            RstRoot* node = variant_factory<O>(chosen)(list, x, y);
            if (node != nullptr) {
                guard.disarm();
            }
            return node;
        }
    }
    if (p.hb.bits_per_sample == 8) {
        // Columns become bytes by multiplying with the sample count: with 3 samples, an operand 20
        // wide at x = 10 starts at byte 30 and covers 60 bytes.
        const size_t samples = static_cast<size_t>(p.hb.samples_per_pixel);
        return rst_create_end(new (std::nothrow)
                                  PlacedBytesNode<O>(p.base, p.operand, x, y, samples * x,
                                                     samples * static_cast<size_t>(p.ho.width)),
                              guard);
    }
    if (p.hb.bits_per_sample == 1 && p.hb.samples_per_pixel == 1) {
        if constexpr (O == Op::Sub) {
            // For single bits, subtraction clamped at 0 is base AND NOT operand: 1 - 0 gives 1,
            // while 1 - 1, 0 - 0 and 0 - 1 give 0. Inverting the operand first lets the AND
            // factory do the placing for both aligned and unaligned x.
            RstRoot* inverted = RstPixelNot::create(p.operand);
            if (inverted == nullptr) {
                return nullptr;
            }
            RstRoot* node = RstPixelAnd::create({p.base, inverted}, x, y);
            if (node != nullptr) {
                guard.disarm();
            }
            return node;
        } else if constexpr (O == Op::Diff) {
            fail(INVALID_PARAM, text);
            return nullptr;
        } else {
            // One node class serves the aligned and the unaligned variant; its shift of x % 8
            // decides whether operand bytes are used directly or assembled from two neighbours.
            return rst_create_end(new (std::nothrow) PlacedBitsNode<O>(p.base, p.operand, x, y,
                                                                       static_cast<uint32_t>(p.ho.width)),
                                  guard);
        }
    }
    // Other depths, such as 16 bits, have no placed kernel. AND, OR and PASTE can still handle
    // them when the sizes are equal, through the exit further up.
    fail(INVALID_PARAM, text);
    return nullptr;
}

} // namespace

// ---- nodes ---------------------------------------------------------------------------------------------

RstPixelBinaryOperation::RstPixelBinaryOperation(RstRead* base, RstRead* operand) {
    // The order of the two calls is fixed, since base() and operand() find their images by
    // position 0 and 1. The line sizes are stored once and serve later both as buffer size and as
    // the exact count that a successful read must return.
    add_source(base);
    add_source(operand);
    m_baseLineBytes = base->line_bytes();
    m_operandLineBytes = operand->line_bytes();
}

RstRead* RstPixelBinaryOperation::base() const {
    return static_cast<RstRead*>(sources()[0]);
}
RstRead* RstPixelBinaryOperation::operand() const {
    return static_cast<RstRead*>(sources()[1]);
}

void RstPixelBinaryOperation::header(RstHeader& out) {
    out = RstHeader(base());
}

bool RstPixelBinaryOperation::initiate() {
    // Asks for at least one byte, so a line size of zero or less does not reach the allocation.
    m_operandLine.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_operandLineBytes, 1))]);
    if (!m_operandLine) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstPixelBinaryOperation::initiate()");
        return false;
    }
    return true;
}

void RstPixelBinaryOperation::reset() {
    base()->reset();
    operand()->reset();
}

int RstPixelBinaryOperationSameSize::read(uint8_t* line) {
    // The base line is read straight into the caller's buffer and combined there in place, so only
    // the operand needs a buffer of its own. If the base fails, the operand is not read at all.
    if (base()->read(line) != m_baseLineBytes || operand()->read(m_operandLine.get()) != m_operandLineBytes) {
        return 0;
    }
    combine_line(line);
    return m_baseLineBytes;
}

int RstPixelBinaryOperationSameSize::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    // The operand is moved by the base's real count, which keeps both on one row when fewer than n
    // rows were left.
    const int r = base()->skip(n);
    return operand()->skip(r);
}

RstPixelBinaryOperationDifferentSize::RstPixelBinaryOperationDifferentSize(RstRead* base, RstRead* operand,
                                                                           uint32_t x, uint32_t y)
    : RstPixelBinaryOperation(base, operand), m_x(x), m_y(y) {
    // One past the operand's last row: y = 5 and height 3 give 8, so rows 5, 6 and 7 are combined.
    m_endRow = y + static_cast<uint32_t>(RstHeader(operand).height);
}

int RstPixelBinaryOperationDifferentSize::read(uint8_t* line) {
    if (base()->read(line) != m_baseLineBytes) {
        return 0;
    }
    // Rows above and below the operand pass through as the base delivered them. The operand is
    // read inside its own rows only, so its first line meets base row m_y.
    if (m_row >= m_y && m_row < m_endRow) {
        if (operand()->read(m_operandLine.get()) != m_operandLineBytes) {
            return 0;
        }
        combine_line(line);
    }
    ++m_row;
    return m_baseLineBytes;
}

int RstPixelBinaryOperationDifferentSize::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    const int r = base()->skip(n);
    // The skipped rows at or after y that belong to the operand.
    const int64_t from = std::max<int64_t>(m_y, m_row);
    // Clips the skipped base rows to the operand's rows. At m_row = 2 with the operand on rows 5
    // to 7, skipping 4 rows passes rows 2 to 5, so from = 5, to = 6 and the operand moves by one.
    // Without this, the next read would combine the wrong operand line.
    const int64_t to = std::min<int64_t>(m_endRow, static_cast<int64_t>(m_row) + r);
    if (to > from) {
        operand()->skip(static_cast<int>(to - from));
    }
    m_row += static_cast<uint32_t>(r);
    return r;
}

void RstPixelBinaryOperationDifferentSize::reset() {
    // The row counter has to return to 0 together with the sources; otherwise the operand's lines
    // would be combined at the wrong height on the next pass.
    m_row = 0;
    RstPixelBinaryOperation::reset();
}

// ---- factories -----------------------------------------------------------------------------------------

RstRoot* RstPixelAnd::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    // Without a variant argument placed() chooses the node itself from depth and x; the text is
    // what its own reports carry.
    return placed<Op::And>(list, x, y, "RstPixelAnd::create()");
}
RstRoot* RstPixelAndN::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    // Naming a variant makes placed() reject images of another depth instead of choosing a
    // different kernel for them.
    return placed<Op::And>(list, x, y, "RstPixelAndN::create()", Variant::Bytes);
}
RstRoot* RstPixelAnd1xoff8::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::And>(list, x, y, "RstPixelAnd1xoff8::create()", Variant::Aligned);
}
RstRoot* RstPixelAnd1xoffnon8::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::And>(list, x, y, "RstPixelAnd1xoffnon8::create()", Variant::Unaligned);
}
RstRoot* RstPixelOrN::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::Or>(list, x, y, "RstPixelOrN::create()", Variant::Bytes);
}
RstRoot* RstPixelOr1xoff8::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::Or>(list, x, y, "RstPixelOr1xoff8::create()", Variant::Aligned);
}
RstRoot* RstPixelOr1xoffnon8::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::Or>(list, x, y, "RstPixelOr1xoffnon8::create()", Variant::Unaligned);
}
RstRoot* RstPasteN::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::Paste>(list, x, y, "RstPasteN::create()", Variant::Bytes);
}
RstRoot* RstPaste1xoff8::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::Paste>(list, x, y, "RstPaste1xoff8::create()", Variant::Aligned);
}
RstRoot* RstPaste1xoffnon8::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::Paste>(list, x, y, "RstPaste1xoffnon8::create()", Variant::Unaligned);
}
RstRoot* RstPixelOr::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::Or>(list, x, y, "RstPixelOr::create()");
}
RstRoot* RstPixelSub::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    // Sub has no variant factories: placed() builds the 8-bit node directly and turns the 1-bit
    // case into an AND with the inverted operand.
    return placed<Op::Sub>(list, x, y, "RstPixelSub::create()");
}
RstRoot* RstPaste::create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y) {
    return placed<Op::Paste>(list, x, y, "RstPaste::create()");
}

RstRoot* RstPixelAndSameSize::create(const std::vector<RstRoot*>& list) {
    return same_size_and_or<Op::And>(list, "RstPixelAndSameSize::create()");
}
RstRoot* RstPixelOrSameSize::create(const std::vector<RstRoot*>& list) {
    return same_size_and_or<Op::Or>(list, "RstPixelOrSameSize::create()");
}

RstRoot* RstPixelSubSameSize::create(const std::vector<RstRoot*>& list) {
    constexpr const char* kText = "RstPixelSubSameSize::create()";
    RstCreateGuard guard(list);
    Pair p{};
    if (!two_images(list, p, kText) || !same_size_checks(p, kText)) {
        return nullptr;
    }
    // Clamped subtraction works on whole 8-bit samples, so run-length data must not get here even
    // though the pair checks let it through.
    if (p.hb.bits_per_sample == 8 && p.hb.coding == RstHeader::CODING_RAW) {
        return make_same_size<Op::Sub>(p.base, p.operand, guard);
    }
    // The coding is not tested here, since RstPixelAndSameSize::create() picks the raw or the
    // run-length node from the headers it is given.
    if (p.hb.bits_per_sample == 1) {
        RstRoot* inverted = RstPixelNot::create(p.operand);
        if (inverted == nullptr) {
            return nullptr;
        }
        RstRoot* node = RstPixelAndSameSize::create({p.base, inverted});
        if (node != nullptr) {
            guard.disarm();
        }
        return node;
    }
    // Reached by pairs that passed the common checks but have neither raw 8-bit nor 1-bit samples,
    // such as 16-bit images.
    fail(INVALID_PARAM, kText);
    return nullptr;
}

RstRoot* RstPixelDiffSameSize::create(const std::vector<RstRoot*>& list) {
    constexpr const char* kText = "RstPixelDiffSameSize::create()";
    RstCreateGuard guard(list);
    Pair p{};
    if (!two_images(list, p, kText) || !same_size_checks(p, kText)) {
        return nullptr;
    }
    // The absolute difference exists for raw 8-bit samples alone; unlike Sub, it has no route for
    // 1-bit images and reports them as unsuitable data.
    if (p.hb.bits_per_sample != 8 || p.hb.coding != RstHeader::CODING_RAW) {
        fail(INVALID_DATA, kText);
        return nullptr;
    }
    return make_same_size<Op::Diff>(p.base, p.operand, guard);
}

RstRoot* RstPixelAndSameSizeRLE1::create(const std::vector<RstRoot*>& list) {
    // The operation given here ends up as the node's unite flag: false for AND, true for OR.
    return run_line_same_size<Op::And>(list, "RstPixelAndSameSizeRLE1::create()");
}
RstRoot* RstPixelOrSameSizeRLE1::create(const std::vector<RstRoot*>& list) {
    return run_line_same_size<Op::Or>(list, "RstPixelOrSameSizeRLE1::create()");
}
