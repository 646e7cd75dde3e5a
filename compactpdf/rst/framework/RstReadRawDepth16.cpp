/*
 * Reads raw lines of two-byte samples, leaving positioning, skipping and error reports to
 * RstReadRaw and replacing only its read_line step. The line size handed to the base comes from
 * the width alone, and the samples are converted in place in the caller's line.
 */
#include "compactpdf/rst/framework/RstReadRawDepth16.h"

#include "compactpdf/rst/framework/EndianConversion.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <memory>

namespace {

int32_t depth16_line_bytes(const RstHeader& header) {
    // Computed in 64 bits and then clamped: width 100 gives 200, a negative width gives 0, and a
    // width of 1500000000 is held at INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{header.width} * 2, 0, INT32_MAX));
}

} // namespace

RstReadRawDepth16::RstReadRawDepth16(InputStorage* storage, const RstHeader& header, uint32_t pitch,
                                     int byteOrder, bool bottomUp, bool bitReverse)
    : RstReadRaw(storage, header, pitch, bottomUp, bitReverse, depth16_line_bytes(header)),
      m_byteOrder(byteOrder) {}

RstReadRawDepth16* RstReadRawDepth16::create(InputStorage* storage, const RstHeader& header, uint32_t pitch,
                                             int byteOrder, bool bottomUp, bool bitReverse) {
    if (storage == nullptr || pitch == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadCode::create()");
        return nullptr;
    }
    RstRootPtr node(new RstReadRawDepth16(storage, header, pitch, byteOrder, bottomUp, bitReverse));
    return rst_create_end_owned<RstReadRawDepth16>(node);
}

int32_t RstReadRawDepth16::read_line(uint8_t* line) {
    // One read of the whole line; only whole samples count and are converted.
    const int32_t got = std::max(input()->read(line, m_lineBytes), 0);
    // An odd trailing byte is dropped: 7 bytes give 3 samples and an answer of 6, which differs
    // from a full line, so RstReadRaw::read reports it.
    const int32_t samples = got / 2;
    EndianConversion order;
    order.set_byte_order(m_byteOrder);
    if (order.converts()) {
        for (int32_t i = 0; i < samples; ++i) {
            order.convert(line + 2 * i, 2);
        }
    }
    return samples * 2;
}
