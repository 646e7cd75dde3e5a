#include "compactpdf/rst/bilevel/RstDecodeMR.h"

#include "compactpdf/rst/bilevel/RstDecodeCCITTNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

RstRoot* RstDecodeMR::create(RstRoot* source, const RstMROption* option) {
    RstCreateGuard guard(source);
    RstHeader h;
    RstRead* code = rst_ccitt_node::code_source(source, RstHeader::CODING_MR, "RstDecodeMR::create()", &h);
    if (code == nullptr) {
        return nullptr;
    }
    RstMROption chosen(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*reserved=*/true,
                       /*byte_align=*/false,
                       /*k=*/0);
    if (option != nullptr) {
        chosen = *option;
    }
    return rst_create_end(new (std::nothrow) RstDecodeMR(code, h.width, h.height, chosen), guard);
}

RstDecodeMR::RstDecodeMR(RstRead* source, int32_t lineWidth, int32_t lineCount, const RstMROption& mrOption)
    : RstDecodeCCITT2D(source, lineWidth, lineCount), option(mrOption), line_decoder_1d(lineWidth),
      line_decoder_2d(lineWidth) {}

bool RstDecodeMR::initiate() {
    return reader.valid() && line_decoder_1d.ok() && line_decoder_2d.ok() && RstDecodeCCITT2D::initiate();
}

int RstDecodeMR::read(uint8_t* dest) {
    static const char* const kPrefix = "RstDecodeMR::read() - ";
    int bytes = 0;
    if (!begin_line(dest, &bytes)) {
        return bytes;
    }
    RstRLELine line(dest, 0);
    if (!read_line_eol(line_decoder_1d, line, kPrefix)) {
        return line.length;
    }
    // The tag bit after the EOL: 1 one-dimensional, 0 two-dimensional.
    const int tag = reader.get_bit();
    bool twoD = tag != 1;
    RstCCITTLineResult r{1, 0};
    if (twoD) {
        r = line_decoder_2d.decode_line(reader, line, reference());
    } else {
        r = line_decoder_1d.decode_line(reader, line);
    }
    status = r.status;
    position = r.position;
    if (status != 1 && status != -11 && option.eol) {
        if (twoD) {
            line_decoder_1d.set_failure(line_decoder_2d.last_code, line_decoder_2d.last_length,
                                        line_decoder_2d.eol_read);
        }
        if (!resume_at_eol(line_decoder_1d, kPrefix)) {
            return line.length;
        }
    }
    if (status != 1 && status != -11 && option.end_of_data) {
        // The RTC is six EOLs each with a 1 tag; the search stopped before the tag of
        // one of them. Nothing is consumed unless the whole marker is there, so that a damaged line
        // followed by an ordinary line keeps that line's tag bit.
        const bool rtc = option.eol ? RstDecodeCCITT1DLine::match_eol1s(reader, 2, /*tagFirst=*/true)
                                    : RstDecodeCCITT1DLine::match_eol1s(reader, 3, /*tagFirst=*/false);
        if (rtc) {
            status = 202;
            position = 0;
        }
    }
    return end_line(dest, line.length, kPrefix);
}
