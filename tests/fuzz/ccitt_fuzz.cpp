// CCITT decoders (MH, MR, MMR) over arbitrary code.
// Input: byte 0 picks the coding (and the MH/MR end-of-line option), bytes 1-2 the width (1 to 65536),
// byte 3 the height (0 to 255), the rest is the code.

#include <cstddef>
#include <cstdint>

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/bilevel/RstDecodeMH.h"
#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/bilevel/RstDecodeMR.h"
#include "compactpdf/rst/bilevel/RstMHOption.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "tests/fuzz/RasterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RstFormatServices::install();
    if (size < 4)
        return 0;
    const int kind = data[0] % 3;
    const bool eol = (data[0] & 0x80) != 0;
    const int width = 1 + (data[1] << 8 | data[2]);
    const int height = data[3];
    ByteArrayInputStorage storage(data + 4, static_cast<int32_t>(size - 4));
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.coding = kind == 0 ? RstHeader::CODING_MH : kind == 1 ? RstHeader::CODING_MR : RstHeader::CODING_MMR;
    try {
        RstRead* code = RstReadCode::create(&storage, h, false);
        RstRootPtr held(code);
        if (code == nullptr)
            return 0;
        RstRead* decoder = nullptr;
        if (kind == 0) {
            const RstMHOption option(/*end_of_data=*/true, /*uncompressed_mode=*/false, eol,
                                     /*reserved=*/false,
                                     /*byte_align=*/!eol);
            decoder = dynamic_cast<RstRead*>(RstDecodeMH::create(code, &option));
        } else if (kind == 1) {
            decoder = dynamic_cast<RstRead*>(RstDecodeMR::create(code, nullptr));
        } else {
            decoder = dynamic_cast<RstRead*>(RstDecodeMMR::create(code, nullptr));
        }
        // The decoder owns the code reader once made; without one the code reader is released here.
        if (decoder != nullptr) {
            held.hand_over();
            RstRootPtr decoding(decoder);
            sdfuzz::drain(decoding.get_as<RstRead>());
        }
    } catch (const RstStatus&) {
    }
    return 0;
}
