/*
 * Probes and reads the first image of a GIF through a decoder stage, which does the parsing.
 * private_header() makes a temporary stage, copies its findings into a header, and undoes its work
 * on the storage. create() makes the lasting reader, whose base gets the stage from create_stage()
 * and the image header from fill_header(). Both paths describe the image through gif_header().
 */
#include "compactpdf/rst/formats/RstReadGIF23.h"

#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/formats/GIFDecoderStage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstHeaderVantle.h"

#include <new>

namespace {

// The 256-entry map of a stage's planar table: entry i is red, green, blue of index i.
RstCountedHandle<RstColormap> gif_colormap(const GIFColourTable& table) {
    // Turns three separate planes into interleaved entries: index 2 fills bytes 6, 7 and 8 from
    // planes 0, 1 and 2. If the allocation fails, the empty handle is returned and the header ends
    // up without a map.
    RstCountedHandle<RstColormap> map(new (std::nothrow) RstColormap(8, 3, 256));
    if (!map)
        return map;
    uint8_t* out = map->table();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] = table.planes[c][i];
    return map;
}

// The header of a pixel-type word with the stage's map.
void gif_header(int32_t width, int32_t height, int32_t pixelType, const GIFColourTable& table,
                RstHeader& out) {
    out.width = width;
    out.height = height;
    // The upper 16 bits of the word are the sample depth and the lower 16 the colour type code:
    // 0x00080005 means 8 bits and code 5.
    out.bits_per_sample = (pixelType >> 16) & 0xFFFF;
    out.samples_per_pixel = 1;
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
    out.coding = RstHeader::CODING_RAW;
    out.color_type = RstHeaderVantle::color_type_of(pixelType & 0xFFFF);
    out.colormap = gif_colormap(table);
}

} // namespace

RstReadGIFHeader* RstReadGIF23::private_header(InputStorage* storage) {
    const char* const text = "RstReadGIF23::private_header()";
    if (storage == nullptr || storage->bad()) {
        rst_formats_internal::report(INVALID_PARAM, text);
        return nullptr;
    }
    RstPrivateHeaderPtr<RstReadGIFHeader> header(new (std::nothrow) RstReadGIFHeader);
    if (!header) {
        rst_formats_internal::report(NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    // Kept so that the storage can be put back after the stage has read from it, on failure as
    // well as on success.
    const int32_t position = storage->tell();
    RillowStream* stream = rstCreateStreamByRillowInputStorage(storage);
    VantleStage* stage = stream != nullptr ? rstCreateGIFDecoder(stream, 0, 0x7FFFFFFF) : nullptr;
    // A stream that could not be made also ends here, as the stage is then null.
    if (stage == nullptr) {
        header->status = NOT_ENOUGH_MEMORY;
    } else if (stage->status <= 0) {
        header->status = stage->status;
    } else {
        VantleImageInfo info{};
        stage->callback1(stage, &info);
        const GIFColourTable* table = rstGIFDecoderColourTable(stage);
        gif_header(info.width, info.height, rstGIFDecoderPixelType(stage), *table, header->header);
        // gif_header() sets raw coding, which suits the lines a reader delivers; the probe
        // describes the file, so it is replaced.
        header->header.coding = RstHeader::CODING_GIF_LZW;
        header->status = stage->status;
    }
    // The stage is built on the stream, so it is released first. Everything needed from it has
    // been copied into the header by now.
    if (stage != nullptr)
        stage->callback3(stage);
    if (stream != nullptr)
        stream->close(stream);
    storage->seek(position);
    const int32_t status = header->status;
    if (status == RST_TRUE)
        return header.hand_over();
    if (status != UNKNOWN_FORMAT)
        rst_formats_internal::report(status, text);
    return status > 0 ? header.hand_over() : nullptr;
}

RstReadGIF23* RstReadGIF23::create(InputStorage* storage, const RstReadGIFHeader*) {
    if (storage == nullptr || storage->bad()) {
        rst_formats_internal::report(INVALID_PARAM, "RstReadGIF23::create()");
        return nullptr;
    }
    // The reader starts at byte 0, whereas the probe starts at the current position.
    storage->rewind();
    RstRootPtr reader(new (std::nothrow) RstReadGIF23(storage));
    return rst_create_end_owned<RstReadGIF23>(reader);
}

VantleStage* RstReadGIF23::create_stage() {
    RillowStream* s = stream();
    m_stage = s != nullptr ? rstCreateGIFDecoder(s, 0, 0x7FFFFFFF) : nullptr;
    return m_stage;
}

// Needs a stage from create_stage(), since the colour table is taken from m_stage. Without a
// table, the zero-filled one makes all 256 entries black.
void RstReadGIF23::fill_header(const VantleImageInfo& info, RstHeader& out) {
    const GIFColourTable* table = rstGIFDecoderColourTable(m_stage);
    static const GIFColourTable kBlack{};
    gif_header(info.width, info.height, info.pixel_type, table != nullptr ? *table : kBlack, out);
}
