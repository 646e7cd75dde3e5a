/*
 * Expands palette rasters into direct colour. RstApplyColormap::create() checks the source header
 * and turns the run-time index and entry widths into one of nine template instances, whose own
 * public factory checks the header again. initiate() has to run before read() and line_bytes(),
 * because it allocates the input line and sets the width, channel count and lookup table they use.
 * After that, read() pulls one source line at a time and replaces each index by the channels of
 * its entry.
 */
#include "compactpdf/rst/colour/RstApplyColormap.h"

#include "compactpdf/rst/colour/RstApplyColormapNBit.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
constexpr const char* kApplyColormapCreateText = "RstApplyColormap::create()";
constexpr const char* kNBitCreateText = "RstApplyColormapNBit::create()";

bool is_palette_raster(const RstHeader& h) {
    return h.colormap && h.samples_per_pixel == 1 && h.sample_format == RstHeader::SAMPLE_UNSIGNED &&
           h.coding == RstHeader::CODING_RAW;
}

template <int I> RstRoot* by_entry_bits(RstRoot* source, int entryBits) {
    switch (entryBits) {
    case 1:
        return RstApplyColormapNBit<I, 1>::create(source);
    case 8:
        return RstApplyColormapNBit<I, 8>::create(source);
    case 16:
        return RstApplyColormapNBit<I, 16>::create(source);
    default:
        // Not reached from create(), which has already limited entryBits to 1, 8 or 16.
        return nullptr;
    }
}

template <int N> typename SampleTraits<UIntNBit<N>>::Storage get(const uint8_t* line, size_t i) {
    return SampleTraits<UIntNBit<N>>::get(
        reinterpret_cast<const typename SampleTraits<UIntNBit<N>>::Storage*>(line), i);
}
} // namespace

RstRoot* RstApplyColormap::create(RstRoot* source) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kApplyColormapCreateText);
        return nullptr;
    }
    const RstHeader h(reader);
    if (!h.colormap) {
        return rst_create_end_node(reader, guard);
    }
    if (!is_palette_raster(h)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kApplyColormapCreateText);
        return nullptr;
    }
    const int entryBits = h.colormap->bits();
    const bool entryOk = entryBits == 1 || entryBits == 8 || entryBits == 16;
    if (!entryOk || (h.bits_per_sample != 1 && h.bits_per_sample != 8 && h.bits_per_sample != 16)) {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kApplyColormapCreateText);
        return nullptr;
    }
    guard.disarm(); // the instance's factory guards the source from here
    switch (h.bits_per_sample) {
    case 1:
        return by_entry_bits<1>(source, entryBits);
    case 8:
        return by_entry_bits<8>(source, entryBits);
    // Only 16 is left here, since the check above rejected all widths but 1, 8 and 16.
    default:
        return by_entry_bits<16>(source, entryBits);
    }
}

void RstApplyColormap::header(RstHeader& out) {
    out = RstHeader(source());
    if (out.colormap) {
        // Bits and channels must be taken before the reset below drops the map. An 8-bit index
        // raster with a three-channel 8-bit map is announced as 3 samples of 8 bits.
        out.bits_per_sample = out.colormap->bits();
        out.samples_per_pixel = out.colormap->channels();
    }
    out.colormap.reset();
}

bool RstApplyColormap::initiate() {
    m_inputBytes = source()->line_bytes();
    // A line size of zero or less leaves the pointer null and so fails like a refused allocation.
    m_input.reset(m_inputBytes > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(m_inputBytes)] : nullptr);
    if (!m_input) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstApplyColormap::initiate()");
        return false;
    }
    return true;
}

template <int I, int E> RstRoot* RstApplyColormapNBit<I, E>::create(RstRoot* source) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kNBitCreateText);
        return nullptr;
    }
    const RstHeader h(reader);
    if (!h.colormap) {
        return rst_create_end_node(reader, guard);
    }
    if (!is_palette_raster(h) || h.bits_per_sample != I || h.colormap->bits() != E) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kNBitCreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstApplyColormapNBit(reader), guard);
}

template <int I, int E> bool RstApplyColormapNBit<I, E>::initiate() {
    // The base goes first because it sets m_inputBytes, which the size check below relies on.
    if (!RstApplyColormap::initiate()) {
        return false;
    }
    const RstHeader h(source());
    if (!h.colormap) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstApplyColormapNBit::initiate()");
        return false;
    }
    const RstColormap& map = *h.colormap;
    m_width = static_cast<uint32_t>(h.width);
    m_channels = static_cast<uint32_t>(map.channels());
    m_entries = static_cast<uint32_t>(map.entries());
    // The source line must hold width indices, or the expansion would read past it.
    if (static_cast<uint64_t>(m_inputBytes) * 8 < static_cast<uint64_t>(m_width) * I || m_entries == 0) {
        // Ten 1-bit indices pass with a 2-byte line (16 bits) but not with 1 byte (8 bits). An
        // empty map is refused because read() takes entries minus 1 as the last index, which would
        // wrap around at zero.
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, "RstApplyColormapNBit::initiate()");
        return false;
    }
    const size_t values = static_cast<size_t>(m_channels) * m_entries;
    try {
        m_table.assign(values, 0);
    } catch (const std::bad_alloc&) {
        // The vector throws where the input line's allocation returns null, so the exception is
        // turned into the same report and false result.
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstApplyColormapNBit::initiate ()");
        return false;
    }
    for (size_t i = 0; i < values; ++i) {
        // Unpacking here keeps the map's order, with the channels of one entry side by side, and
        // spares read() any bit extraction on the map.
        m_table[i] = get<E>(map.table(), i);
    }
    return true;
}

template <int I, int E> int RstApplyColormapNBit<I, E>::read(uint8_t* line) {
    // Anything but a full source line ends the read with 0, before the output is touched.
    if (source()->read(m_input.get()) != m_inputBytes) {
        return 0;
    }
    using Out = SampleTraits<UIntNBit<E>>;
    auto* out = reinterpret_cast<typename Out::Storage*>(line);
    const uint32_t last = m_entries - 1;
    for (uint32_t x = 0; x < m_width; ++x) {
        uint32_t index = get<I>(m_input.get(), x);
        // With 4 entries, index 9 becomes 3, so the lookup stays inside the table whatever the
        // source data holds.
        index = index < m_entries ? index : last;
        // Entry 2 of a three-channel map starts at m_table[6].
        const uint32_t* entry = &m_table[static_cast<size_t>(index) * m_channels];
        for (uint32_t c = 0; c < m_channels; ++c) {
            Out::set(out, static_cast<size_t>(x) * m_channels + c,
                     static_cast<typename Out::Storage>(entry[c]));
        }
    }
    return line_bytes();
}

// The member templates are defined only in this source file and declared extern in the header, so
// each width pair by_entry_bits() can choose needs its instantiation here, or linking fails.
template class RstApplyColormapNBit<1, 1>;
template class RstApplyColormapNBit<1, 8>;
template class RstApplyColormapNBit<1, 16>;
template class RstApplyColormapNBit<8, 1>;
template class RstApplyColormapNBit<8, 8>;
template class RstApplyColormapNBit<8, 16>;
template class RstApplyColormapNBit<16, 1>;
template class RstApplyColormapNBit<16, 8>;
template class RstApplyColormapNBit<16, 16>;
