#include "compactpdf/rst/bilevel/RstDecodeCCITTBWToRLE.h"

#include "compactpdf/rst/bilevel/RstDecodeCCITT1DLine.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstdio>
#include <cstdlib>

RstDecodeCCITTBWToRLE::RstDecodeCCITTBWToRLE(RstRead* source, int32_t width, int32_t lineCount)
    : RstProcess(source), height(lineCount), reader(source), line_capacity(RstRLELine::max_line_size(width)) {
}

void RstDecodeCCITTBWToRLE::header(RstHeader& out) {
    out = RstHeader(source());
    out.coding = RstHeader::CODING_RLE_BILEVEL;
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
}

void RstDecodeCCITTBWToRLE::reset() {
    lines_read = 0;
    status = 1;
    code_ended = false;
    position = 0;
    reset_lines();
    source()->reset();
    reader.reset();
}

bool RstDecodeCCITTBWToRLE::begin_line(uint8_t* dest, int* bytes) {
    *bytes = 0;
    if (lines_read >= height) {
        return false;
    }
    ++lines_read;
    // After the end marker, or once the code has run out (reported once, at the line where it did), the
    // remaining lines are white without being decoded: nothing is left to decode them from.
    if (status == 202 || code_ended) {
        RstRLELine line(dest, 0);
        line.runs[0] = RstRLERun{-1, -1};
        *bytes = 8;
        return false;
    }
    line_start_bits = reader.bits_read();
    return true;
}

void RstDecodeCCITTBWToRLE::report_line_error(const char* prefix) {
    const char* what = "bad code ";
    int32_t code = std::abs(status);
    switch (status) {
    case 201:
        what = "unexpected EOL ";
        break;
    case 202:
        what = "unexpected RTC or EOB ";
        break;
    case 4:
        what = "bad code recoverable by EOL ";
        break;
    case -11:
        what = "unexpected EOF ";
        status = -4;
        position = 0;
        code = 4;
        code_ended = true;
        break;
    default:
        break;
    }
    if (code == 1) {
        return;
    }
    // An EOL inside a row, or the end of the page's code before its last row, is bad code like any
    // other: the rows from there are not the image's.
    if (code == REC_INVALID_WIDTH || code == REC_INVALID_HEIGHT) {
        code = REC_INVALID_CODE;
    }
    // A failed line that took no bit at all leaves the decoder where it was: every further line would fail
    // the same way at the same bit, so they are white instead, after this one report.
    if (status != 202 && reader.bits_read() == line_start_bits) {
        code_ended = true;
    }
    char text[256];
    std::snprintf(text, sizeof text, "%s%saround %dth pixel in %dth line.", prefix, what, position + 1,
                  lines_read);
    RstEnvironment::instance()->report(this, code, text);
}

bool RstDecodeCCITTBWToRLE::read_line_eol(RstDecodeCCITT1DLine& decoder, RstRLELine& line,
                                          const char* prefix) {
    if (status > 1) {
        return true;
    }
    const RstCCITTLineResult r = decoder.get_eol(reader);
    status = r.status;
    position = r.position;
    if (status > 0) {
        return true;
    }
    line.length = 8;
    line.runs[0] = RstRLERun{-1, -1};
    report_line_error(prefix);
    return false;
}

bool RstDecodeCCITTBWToRLE::resume_at_eol(RstDecodeCCITT1DLine& decoder, const char* prefix) {
    const int32_t found = decoder.search_eol(reader);
    status = -status;
    if (found >= 0) {
        return true;
    }
    report_line_error(prefix);
    status = found;
    report_line_error(prefix);
    return false;
}
