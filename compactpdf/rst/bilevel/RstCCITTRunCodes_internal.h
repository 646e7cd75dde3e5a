#pragma once

#include "compactpdf/rst/bilevel/RstBitsPuttableEncodeBufferT.h"
#include "compactpdf/rst/bilevel/RstEncodeBuffer.h"
#include "compactpdf/rst/framework/RstHuffmanTable.h"

#include <cstdint>

/// The bit window every CCITT line encoder writes through.
using RstCCITTBitBuffer = RstBitsPuttableEncodeBufferT<RstEncodeBuffer>;

/// The run codes of one colour laid out for the encoders' inner loop: the terminating codes of runs 0 to
/// 63 and the make-up codes of 64 × m for m = 1 to 40 (T.4 Tables 2, 3a and 3b), copied once from the
/// colour's code table so that coding a run is two array reads per code.
struct RstCCITTRunCodes {
    uint16_t terminating_code[64];
    uint8_t terminating_length[64];
    uint16_t makeup_code[41]; // index m: run 64 × m; index 0 unused
    uint8_t makeup_length[41];

    /// Copies the codes of a run table (RstMHWhiteTable or RstMHBlackTable) through its symbol index.
    void load(const RstHuffmanTable& table) {
        for (int32_t r = 0; r < 64; ++r) {
            const RstHuffmanCode& c = table.entry(table.entry_of(r));
            terminating_code[r] = static_cast<uint16_t>(c.code);
            terminating_length[r] = static_cast<uint8_t>(c.length);
        }
        makeup_code[0] = 0;
        makeup_length[0] = 0;
        for (int32_t m = 1; m <= 40; ++m) {
            const RstHuffmanCode& c = table.entry(table.entry_of(64 * m));
            makeup_code[m] = static_cast<uint16_t>(c.code);
            makeup_length[m] = static_cast<uint8_t>(c.length);
        }
    }

    /// Writes a run of r pixels (T.4 4.1.1): as many 2560 make-up codes as fit, then the make-up code of
    /// the remaining multiple of 64 when there is one, then the terminating code of r mod 64.
    bool put_run(RstCCITTBitBuffer& out, int32_t r) const {
        bool ok = true;
        while (r >= 2560) {
            ok = out.put_bits(makeup_code[40], makeup_length[40]) && ok;
            r -= 2560;
        }
        if (r >= 64) {
            const int32_t m = r >> 6;
            ok = out.put_bits(makeup_code[m], makeup_length[m]) && ok;
            r &= 63;
        }
        return out.put_bits(terminating_code[r], terminating_length[r]) && ok;
    }
};
