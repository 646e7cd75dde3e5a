#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstReadRasterVantle.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

/// The reader over the JPEG decoder stage. Tables and colour type may come from an option (TIFF strips
/// whose tables stand in the directory); the stream's own tables replace those of the same number.
class RstReadJPEG23 : public RstReadRasterVantle {
public:
    /// Null storage: -2 "RstReadJPEG23::create()". The option is read while the reader is made only.
    static RstReadJPEG23* create(InputStorage* storage, int unused, const RstJPEGOption* option);
    ~RstReadJPEG23() override;

    bool initiate() override;
    /// The line as RstReadRasterVantle reads it. When the stage has delivered a whole image from a stream
    /// that ends without EOI, the missing marker is reported once with status 1 (a note for the log: the
    /// image is whole).
    int read(uint8_t* line) override;

    /// The decoder's table holder made from an option's table set; null without tables.
    static JPEGCodecContext* create_jpeg_tables(const RstJPEGOption* option);
    /// count zeroed Huffman records built from the array's tables (entries 16 for DC, 256 for AC).
    static JPEGHuffmanTableRecord* create_huffman_info(int count, const RstHuffmanTableArray& tables,
                                                       int entries);

protected:
    VantleStage* create_stage() override;
    /// A progressive frame's stage keeps the coefficients of its whole image once its scans are decoded:
    /// it delivers its lines again from them, so that its entropy-coded data is decoded once per reader
    /// however often the reader is reset. Any other stage is made anew.
    bool rewind_stage() override;

private:
    RstReadJPEG23(InputStorage* storage, const RstJPEGOption* option);

    JPEGCodecContext* m_tables = nullptr;
    bool m_tablesMade = false;
    uint32_t m_byteCount = 0;
    uint8_t m_fastRgb = 0;
    int m_scale = 1;
    int32_t m_outputCode = 0x28;
    int m_lines = 0;
    bool m_endMarkerNoted = false;
    const RstJPEGOption* m_option;
};
