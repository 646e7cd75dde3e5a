/*
 * Builds the entries of a TIFF directory and assembles them into the chain for one image. BuildIfd
 * reads a filled page description and calls the factories, appending the fixed entries in
 * ascending tag order and then sorting the optional ones in. Each factory holds its entry in a
 * unique_ptr until the values are set and then hands the raw pointer to its caller. Running out of
 * memory reaches the caller as a thrown code instead of std::bad_alloc.
 */
#include "scandesk/codecs/TiffTagFactory.h"

#include <memory>
#include <new>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/codecs/CTIFFValueTags.h"
#include "scandesk/codecs/CTopTIFFTag.h"

namespace {

// Translates only std::bad_alloc; other exceptions pass through unchanged. A half-filled entry is
// freed on the way out because the lambda still holds it in a unique_ptr.
template <typename Make> CTIFFTag* Guarded(Make make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
}

// Anything but 2 and 5 counts as one sample, so a YCbCr page (6) needs SetSamplesPerPixel
// afterwards.
uint16_t SamplesFor(uint16_t photometric) {
    switch (photometric) {
    case 2:
        return 3;
    case 5:
        return 4;
    default:
        return 1;
    }
}

// Links `entry` into the chain behind the last entry whose tag is smaller.
void InsertSorted(CTopTIFFTag& root, CTIFFTag* entry) {
    CTIFFTag* behind = &root;
    // The walk stops at the first tag that is not smaller, so an entry with a tag already in the
    // chain lands in front of the existing one. The root's own tag is never compared.
    while (behind->m_next != nullptr && behind->m_next->m_tag < entry->m_tag) {
        behind = behind->m_next;
    }
    entry->m_next = behind->m_next;
    behind->m_next = entry;
}

} // namespace

TiffPageDesc::TiffPageDesc(uint32_t width_, uint32_t height_, uint16_t photometric_, uint16_t bits)
    : width(width_), height(height_), photometric(photometric_), samplesPerPixel(SamplesFor(photometric_)),
      bitsPerSample(bits), rowsPerStrip(static_cast<uint16_t>(height_)) {}

// A strip height chosen earlier is lost here, so set rowsPerStrip after this call.
void TiffPageDesc::SetSamplesPerPixel(uint16_t samples) {
    samplesPerPixel = samples;
    rowsPerStrip = static_cast<uint16_t>(height);
}

CTIFFTag* MakeTIFFTag(uint16_t tag, uint32_t count, uint32_t value) {
    return Guarded([&] {
        auto entry = std::make_unique<CLongValueTIFFTag>(tag);
        entry->SetCount(count);
        // The elements of an entry are numbered from 1, not 0.
        for (uint32_t i = 1; i <= count; ++i)
            entry->SetLong(i, static_cast<int32_t>(value));
        return static_cast<CTIFFTag*>(entry.release());
    });
}

CTIFFTag* MakeFloatTIFFTag(uint16_t tag, double value) {
    return Guarded([&] {
        auto entry = std::make_unique<CFloatValueTIFFTag>(tag);
        entry->SetCount(1);
        entry->SetFloat(1, value);
        return static_cast<CTIFFTag*>(entry.release());
    });
}

CTIFFTag* MakeOffsetsTIFFTag(uint16_t tag, uint32_t count, uint32_t start, uint32_t step) {
    return Guarded([&] {
        auto entry = std::make_unique<CLongValueTIFFTag>(tag);
        entry->SetCount(count);
        // With start 0 and step 100 the elements 1, 2 and 3 become 0, 100 and 200.
        for (uint32_t i = 1; i <= count; ++i)
            entry->SetLong(i, static_cast<int32_t>(start + (i - 1) * step));
        return static_cast<CTIFFTag*>(entry.release());
    });
}

CTIFFTag* MakeColorMapTIFFTag(const PaletteRecord* palette) {
    return Guarded([&] {
        const int n = Palette_Count(palette);
        auto entry = std::make_unique<CLongValueTIFFTag>(320);
        entry->SetCount(3u * static_cast<uint32_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t* rgb = Palette_Entry(palette, i);
            for (int c = 0; c < 3; ++c) {
                // Colours are stored plane by plane: with 256 entries, colour 0 has its red at
                // element 1, green at 257 and blue at 513. A byte of 255 becomes 65280.
                entry->SetLong(static_cast<uint32_t>(c * n + i + 1), rgb[c] << 8);
            }
        }
        return static_cast<CTIFFTag*>(entry.release());
    });
}

CTIFFTag* MakeASCIITIFFTag(uint16_t tag, const char* text, uint32_t length) {
    return Guarded([&] {
        auto entry = std::make_unique<CASCIIValueTIFFTag>(tag);
        entry->SetBytes(text, length);
        return static_cast<CTIFFTag*>(entry.release());
    });
}

CTopTIFFTag* BuildIfd(const TiffPageDesc& d) {
    std::unique_ptr<CTopTIFFTag> root;
    try {
        root = std::make_unique<CTopTIFFTag>();
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
    // The strip count below divides by this, so it must not be 0. A height of 65536 becomes 0 in
    // the 16-bit rowsPerStrip and falls back here to the full height.
    const uint32_t rows = d.rowsPerStrip != 0 ? d.rowsPerStrip : (d.height != 0 ? d.height : 1);
    // Rounds up: 100 rows in strips of 30 give 129 / 30 = 4 strips.
    const uint32_t strips = (d.height + rows - 1) / rows;
    // Bilevel rows are padded to whole bytes, so a width of 10 takes 2 bytes a row; otherwise each
    // sample counts as one byte.
    const uint32_t stripBytes = d.bitsPerSample == 1
                                    ? rows * ((d.width + 7) / 8)
                                    : static_cast<uint32_t>(d.samplesPerPixel) * rows * d.width;
    // These calls must stay in ascending tag order, because InsertSorted relies on a sorted chain.
    root->Append(MakeTIFFTag(254, 1, d.newSubfileType));
    root->Append(MakeTIFFTag(256, 1, d.width));
    root->Append(MakeTIFFTag(257, 1, d.height));
    root->Append(MakeTIFFTag(258, d.samplesPerPixel, d.bitsPerSample));
    root->Append(MakeTIFFTag(259, 1, d.compression));
    root->Append(MakeTIFFTag(262, 1, d.photometric));
    root->Append(MakeOffsetsTIFFTag(273, strips, 0, stripBytes));
    root->Append(MakeTIFFTag(274, 1, 1));
    root->Append(MakeTIFFTag(277, 1, d.samplesPerPixel));
    root->Append(MakeTIFFTag(278, 1, rows));
    root->Append(MakeTIFFTag(279, strips, stripBytes));
    root->Append(MakeFloatTIFFTag(282, d.xResolution));
    root->Append(MakeFloatTIFFTag(283, d.yResolution));
    root->Append(MakeTIFFTag(284, 1, d.planar));
    root->Append(MakeTIFFTag(296, 1, 2));
    // Optional tags fall between or behind the fixed ones (270 belongs between 262 and 273), so
    // they are inserted by tag instead of appended.
    if (d.photometric == 3 && d.colorMap != nullptr)
        InsertSorted(*root, MakeColorMapTIFFTag(d.colorMap));
    if (d.description != nullptr)
        InsertSorted(*root, MakeASCIITIFFTag(270, d.description, d.descriptionLength));
    if (d.imageId != nullptr) {
        InsertSorted(*root, MakeASCIITIFFTag(32781, d.imageId, d.imageIdLength));
        InsertSorted(*root, MakeTIFFTag(351, 1, d.opiProxy));
    }
    if (d.compression == 6) {
        InsertSorted(*root, MakeTIFFTag(512, 1, d.jpegProcess));
        InsertSorted(*root, MakeTIFFTag(531, 1, d.ycbcrPositioning));
    }
    if (d.extraTag != 0 && d.extraText != nullptr) {
        InsertSorted(*root, MakeASCIITIFFTag(d.extraTag, d.extraText, d.extraLength));
    }
    return root.release();
}
