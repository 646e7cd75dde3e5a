/*
 * Decodes two-dimensional MMR code into one run line per read, using the reference line kept by
 * the base class. The code has no EOLs to resume at, so a failed line is only classified: end
 * marker, end of code or plain damage. That status goes through end_line and decides how
 * begin_line treats the next read.
 */
#include "compactpdf/rst/bilevel/RstDecodeMMR.h"

#include "compactpdf/rst/bilevel/RstDecodeCCITT1DLine.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITTNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

RstRoot* RstDecodeMMR::create(RstRoot* source, const RstMMROption* option) {
    RstCreateGuard guard(source);
    RstHeader h;
    RstRead* code = rst_ccitt_node::code_source(source, RstHeader::CODING_MMR, "RstDecodeMMR::create()", &h);
    if (code == nullptr) {
        return nullptr;
    }
    RstMMROption chosen(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*byte_align=*/false);
    if (option != nullptr) {
        chosen = *option;
    }
    return rst_create_end(new (std::nothrow) RstDecodeMMR(code, h.width, h.height, chosen), guard);
}

RstDecodeMMR::RstDecodeMMR(RstRead* source, int32_t lineWidth, int32_t lineCount,
                           const RstMMROption& mmrOption)
    : RstDecodeCCITT2D(source, lineWidth, lineCount), option(mmrOption), line_decoder(lineWidth) {}

bool RstDecodeMMR::initiate() {
    // The base class is initiated last, only once the reader and the code tables are usable.
    return reader.valid() && line_decoder.ok() && RstDecodeCCITT2D::initiate();
}

int RstDecodeMMR::read(uint8_t* dest) {
    int bytes = 0;
    if (!begin_line(dest, &bytes)) {
        return bytes;
    }
    if (option.byte_align) {
        reader.align();
    }
    RstRLELine line(dest, 0);
    // T.6 describes a line by its changes against the one above, so damage here can carry on into
    // later lines.
    const RstCCITTLineResult r = line_decoder.decode_line(reader, line, reference());
    status = r.status;
    position = r.position;
    // Seven zero bits where a mode was expected may be the EOFB.
    if (status < 1 && option.end_of_data && RstDecodeCCITT1DLine::match_eols(reader, 2)) {
        // Being above 1, this also keeps the zero-fill test below from turning a matched end
        // marker into -11.
        status = 202;
        position = 0;
    }
    // A line that failed on the zero fill of the last byte failed where the code ended.
    if (status < 1 && status != -11 && reader.only_zero_bits_left()) {
        // For -11, report_line_error sets code_ended, which makes the following lines white.
        status = -11;
    }
    return end_line(dest, line.length, "RstDecodeMMR::read() - ");
}
