/*
 * Swaps the outer channels of 8-bit three-channel pixels directly in the buffer the caller passes
 * to read(). The source fills that buffer first, so it must hold a full source line.
 */
#include "compactpdf/rst/colour/RstReverseChannel3UInt8.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>
#include <utility>

RstRoot* RstReverseChannel3UInt8::create(RstRoot* source) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    bool fits = false;
    if (reader != nullptr) {
        const RstHeader h(reader);
        fits = h.bits_per_sample == 8 && h.samples_per_pixel == 3 &&
               h.sample_format == RstHeader::SAMPLE_UNSIGNED;
    }
    if (!fits) {
        const int32_t status =
            RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReverseChannel3UInt8::create()");
        // A positive status from report() lets an unfitting source through, but a null reader ends
        // here whatever the status.
        if (status <= 0 || reader == nullptr) {
            return nullptr;
        }
    }
    return rst_create_end(new (std::nothrow) RstReverseChannel3UInt8(reader), guard);
}

void RstReverseChannel3UInt8::header(RstHeader& out) {
    out = RstHeader(source());
}

int RstReverseChannel3UInt8::read(uint8_t* line) {
    const int n = source()->read(line);
    if (n <= 0) {
        return 0;
    }
    // Whole pixels only: 10 bytes give 3 pixels and a return value of 9.
    const int pixels = n / 3;
    for (int p = 0; p < pixels; ++p) {
        // The middle channel stays in place, so 10, 20, 30 becomes 30, 20, 10.
        std::swap(line[3 * p], line[3 * p + 2]);
    }
    return 3 * pixels;
}
