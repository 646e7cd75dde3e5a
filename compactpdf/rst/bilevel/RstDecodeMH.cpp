/*
 * Decodes one-dimensional CCITT code into one run line per read. The factory checks the source and
 * settles the options; each read then passes begin_line, the optional EOL, the line decoder and,
 * after damage, the search for the next EOL. The status left by one read steers the next, so lines
 * can only be taken in order until reset.
 */
#include "compactpdf/rst/bilevel/RstDecodeMH.h"

#include "compactpdf/rst/bilevel/RstDecodeCCITTNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

RstRoot* RstDecodeMH::create(RstRoot* source, const RstMHOption* option) {
    RstCreateGuard guard(source);
    RstHeader h;
    RstRead* code = rst_ccitt_node::code_source(source, RstHeader::CODING_MH, "RstDecodeMH::create()", &h);
    if (code == nullptr) {
        return nullptr;
    }
    RstMHOption chosen(/*end_of_data=*/true, /*uncompressed_mode=*/false, /*eol=*/true, /*reserved=*/false,
                       /*byte_align=*/false);
    if (option != nullptr) {
        chosen = *option;
    }
    // A failed allocation reaches rst_create_end as null, not as an exception.
    return rst_create_end(new (std::nothrow) RstDecodeMH(code, h.width, h.height, chosen), guard);
}

RstDecodeMH::RstDecodeMH(RstRead* source, int32_t lineWidth, int32_t lineCount, const RstMHOption& mhOption)
    : RstDecodeCCITTBWToRLE(source, lineWidth, lineCount), option(mhOption), line_decoder(lineWidth) {}

bool RstDecodeMH::initiate() {
    return reader.valid() && line_decoder.ok();
}

int RstDecodeMH::read(uint8_t* dest) {
    static const char* const kPrefix = "RstDecodeMH::read() - ";
    int bytes = 0;
    if (!begin_line(dest, &bytes)) {
        return bytes;
    }
    RstRLELine line(dest, 0);
    if (option.eol) {
        if (!read_line_eol(line_decoder, line, kPrefix)) {
            return line.length;
        }
    } else if (option.byte_align) {
        // Skips the fill bits left in the previous line's last byte; with EOLs, the EOL itself
        // marks where the line starts.
        reader.align();
    }
    const RstCCITTLineResult r = line_decoder.decode_line(reader, line);
    status = r.status;
    position = r.position;
    if (status == 1) {
        return line.length;
    }
    // Status -11 means the code has run out, so there is no EOL left to search for.
    if (status != -11 && option.eol) {
        // Success flips the sign of status, for example -4 to 4; being above 1, it tells the next
        // read_line_eol that the EOL is already consumed.
        if (!resume_at_eol(line_decoder, kPrefix)) {
            return line.length;
        }
    }
    // A run of EOLs after the damaged line is the RTC.
    if (status != -11 && option.end_of_data && RstDecodeCCITT1DLine::match_eols(reader, 2)) {
        // begin_line answers the remaining reads with white lines once it sees 202.
        status = 202;
        position = 0;
    }
    report_line_error(kPrefix);
    return line.length;
}
