/*
 * Builds the node chain that delivers a Sun raster image and holds what its first nodes share: the
 * header, the colour map, the data window, skipping and rewinding. chain() picks the first node by
 * the header's type. initiate() has to run before skip() and reset(), because it makes the window
 * they work on, and before header() can hand out a colour map. It expects the storage to stand at
 * the first byte after the file header.
 */
#include "compactpdf/rst/formats/RstReadSunras.h"
#include "compactpdf/rst/formats/ProbeHeader_internal.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstReverseChannel.h"
#include "compactpdf/rst/formats/FormatChain_internal.h"
#include "compactpdf/rst/formats/RstByteDecode.h"
#include "compactpdf/rst/formats/RstReadSunrasEncode.h"
#include "compactpdf/rst/formats/RstReadSunrasRaw.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {
constexpr int kMapEntries = 256;

using rst_formats_internal::report;

RstRead* reverse_channels(RstRead* node) {
    return formatchain::then(node, [](RstRoot* n) { return RstReverseChannel::create(n, nullptr); });
}
} // namespace

RstSunrasHeader* RstReadSunras::private_header(InputStorage* storage) {
    return rst_formats_internal::probe_header<RstSunrasHeader>(storage, "RstReadSunras::private_header()");
}

// A header passed in must come with a storage that already stands just past the file header's
// eight 4-byte words, that is 32 bytes on, because the nodes read on from there.
RstRead* RstReadSunras::create(InputStorage* storage, const RstSunrasHeader* header) {
    return rst_formats_internal::create_with_probe(
        storage, header, "RstReadSunras::create()", &private_header,
        [&](const RstSunrasHeader* h) { return chain(storage, h); });
}

RstRead* RstReadSunras::chain(InputStorage* storage, const RstSunrasHeader* header) {
    switch (header->type()) {
    case 0:
    case 1:
        return reverse_channels(RstReadSunrasRaw::create(storage, header));
    // Decoding comes before the reversal: a run-length chunk has no pixels at fixed places whose
    // channels could be swapped.
    case 2:
        return reverse_channels(
            formatchain::then(RstReadSunrasEncode::create(storage, header),
                              [](RstRoot* n) { return RstByteDecode::create(static_cast<RstRead*>(n)); }));
    case 3:
        return RstReadSunrasRaw::create(storage, header);
    default:
        report(INVALID_PARAM, "RstReadSunras::create()");
        return nullptr;
    }
}

void RstReadSunras::header(RstHeader& out) {
    out = RstHeader();
    out.width = m_sun.width();
    out.height = m_sun.height();
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
    out.coding = RstHeader::CODING_RAW;
    out.colormap = m_colormap;
    switch (m_sun.depth()) {
    case 1:
        out.bits_per_sample = 1;
        out.samples_per_pixel = 1;
        out.color_type = RstColorType::gray_reverse();
        break;
    case 8:
        out.bits_per_sample = 8;
        out.samples_per_pixel = 1;
        // With a map the colour type describes the map's entries, while the pixel itself stays a
        // single 8-bit index.
        out.color_type = m_sun.map_length() != 0 ? RstColorType::rgb() : RstColorType::gray();
        break;
    default:
        out.bits_per_sample = 8;
        // Depth 24 gives 3 samples and depth 32 gives 4.
        out.samples_per_pixel = m_sun.depth() / 8;
        out.color_type = RstColorType::rgb();
        break;
    }
}

bool RstReadSunras::initiate() {
    const char* const text = "RstReadSunras::initiate()";
    const int32_t mapLength = m_sun.map_length();
    if (mapLength != 0) {
        // The header check has already limited the length to a multiple of 3 and at most 768, so
        // the entries below fit the 256-entry table.
        if (m_sun.depth() == 8) {
            // The file keeps the planes apart (all red, all green, all blue); the map keeps each entry's
            // three values together. Entries the file does not give stay black.
            const int32_t entries = mapLength / 3;
            std::vector<uint8_t> planes(static_cast<size_t>(mapLength));
            if (m_storage->read(planes.data(), mapLength) != mapLength) {
                report(IO_ERROR, text);
                return false;
            }
            std::vector<uint8_t> table(static_cast<size_t>(kMapEntries) * 3, 0);
            // With 4 entries, the green value (c = 1) of entry 2 is at planes[1 * 4 + 2], index 6,
            // and goes to table[3 * 2 + 1], index 7.
            for (int32_t c = 0; c < 3; ++c)
                for (int32_t k = 0; k < entries; ++k)
                    table[static_cast<size_t>(3 * k + c)] = planes[static_cast<size_t>(c * entries + k)];
            auto* map = new (std::nothrow) RstColormap(8, 3, kMapEntries, table.data());
            if (map == nullptr) {
                report(NOT_ENOUGH_MEMORY, text);
                return false;
            }
            m_colormap = RstCountedHandle<RstColormap>(map);
        } else if (m_storage->skip(mapLength) != mapLength) {
            report(IO_ERROR, text);
            return false;
        }
    }
    // Made only after the map has been consumed, because the window begins where the storage
    // stands now. This is also why reset() returns to the first image line and not to the map.
    m_window.reset(new (std::nothrow) NestedInputStorage(m_storage, m_sun.data_length()));
    if (!m_window) {
        report(NOT_ENOUGH_MEMORY, text);
        return false;
    }
    return true;
}

int RstReadSunras::skip(int n) {
    if (n <= 0)
        return 0;
    const int64_t step = skip_step();
    // The product is formed in 64 bits and capped, since the window's skip takes a 32-bit count.
    const int64_t wanted = std::min<int64_t>(step * n, INT32_MAX);
    const int32_t skipped = m_window->skip(static_cast<int32_t>(wanted));
    // Stopping short at the declared end of the data is a normal end; stopping before it means
    // that the file was cut.
    if (skipped < wanted && !at_data_end()) {
        report(IO_ERROR, "RstReadSunras::skip()");
        return 0;
    }
    // Rounded up, so a partial last line counts as a line: 250 bytes skipped with a step of 100
    // give (250 + 99) / 100 = 3. The step is at least 1, because the header refuses a width of 0.
    return static_cast<int>((skipped + step - 1) / step);
}

void RstReadSunras::reset() {
    if (!m_window->rewind())
        report(IO_ERROR, "RstReadSunras::reset()");
}
