/*
 * Encodes 8-bit grey or three-sample raster lines as a JPEG stream that is pulled piece by piece.
 * create() checks the input and the option, and the base class then calls create_push_writer()
 * followed by output_line_bytes(), which relies on the header size the first call measured.
 */
#include "compactpdf/rst/jpeg/RstEncodeJPEG.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstPushWriteJPEG.h"

#include <algorithm>
#include <new>

RstEncodeJPEG::RstEncodeJPEG(RstRead* input, const RstEncodeJPEGOption& option)
    : RstEncodeByPushWriter(input), m_option(option) {}

RstEncodeJPEG* RstEncodeJPEG::create(RstRead* input, const RstEncodeJPEGOption* option) {
    static const char* const kText = "RstEncodeJPEG::create()";
    if (input == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    RstCreateGuard guard(input);
    RstHeader h(input);
    // The layout is checked before the quality, so an unsuitable input with quality 101 reports
    // INVALID_DATA.
    if (h.bits_per_sample != 8 || (h.samples_per_pixel != 1 && h.samples_per_pixel != 3) ||
        h.sample_format != RstHeader::SAMPLE_UNSIGNED || h.coding != RstHeader::CODING_RAW || h.colormap) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kText);
        return nullptr;
    }
    const RstEncodeJPEGOption defaults(75, RST_JPEG_SAMPLING_422);
    if (option != nullptr && option->quality > 100) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    auto* node = new (std::nothrow) RstEncodeJPEG(input, option != nullptr ? *option : defaults);
    return rst_create_end(node, guard);
}

void RstEncodeJPEG::header(RstHeader& out) {
    source()->header(out);
    out.coding = RstHeader::CODING_JPEG;
}

RstPushWrite* RstEncodeJPEG::create_push_writer() {
    RstWriteJPEGOption option(m_option);
    option.write_application_marker = false;
    // Creating the writer already emits the stream headers, so the growth of the storage across
    // that call is their length.
    const int before = coded_data().tell();
    RstHeader h(source());
    RstPushWrite* writer = RstPushWriteJPEG::create(&coded_data(), h, &option, 0);
    m_headerBytes = coded_data().tell() - before;
    return writer;
}

int RstEncodeJPEG::output_line_bytes() {
    // The maximum keeps the headers in one piece: with 600 header bytes, 30-byte lines give 600
    // (480 would split them), while 100-byte lines give 1600.
    return std::max(m_headerBytes, 16 * source()->line_bytes());
}
