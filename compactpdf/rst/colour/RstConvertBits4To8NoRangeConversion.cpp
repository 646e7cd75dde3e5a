/*
 * Unpacks two 4-bit samples per byte into one byte each, pulling one source line for each line
 * asked of it. The factory checks the input format, initiate sizes the line buffer and stores the
 * sample count, and read depends on both. The output line length is that same count, so it is 0
 * until initiate has succeeded.
 */
#include "compactpdf/rst/colour/RstConvertBits4To8NoRangeConversion.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
constexpr const char* kConvertBits4To8NoRangeConversionCreateText =
    "RstConvertBits4To8NoRangeConversion::create()";
} // namespace

RstRoot* RstConvertBits4To8NoRangeConversion::create(RstRoot* input) {
    RstCreateGuard guard(input);
    // The cast gives null for a null input as well as for an object that is not a reader, so one
    // test covers both.
    auto* reader = dynamic_cast<RstRead*>(input);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           kConvertBits4To8NoRangeConversionCreateText);
        return nullptr;
    }
    const RstHeader h(reader);
    if (h.bits_per_sample != 4 || h.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        h.coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA,
                                           kConvertBits4To8NoRangeConversionCreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstConvertBits4To8NoRangeConversion(reader), guard);
}

void RstConvertBits4To8NoRangeConversion::header(RstHeader& out) {
    out = RstHeader(source());
    out.bits_per_sample = 8;
}

bool RstConvertBits4To8NoRangeConversion::initiate() {
    const RstHeader h(source());
    // Multiplied in 64 bits so that a large width times the channel count cannot overflow before
    // the range check.
    const int64_t samples = static_cast<int64_t>(h.samples_per_pixel) * h.width;
    m_sourceBytes = source()->line_bytes();
    // The source line must hold every 4-bit sample, or the widening would read past it.
    if (samples < 0 || samples > INT32_MAX || m_sourceBytes < (samples + 1) / 2) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA,
                                           "RstConvertBits4To8NoRangeConversion::initiate()");
        return false;
    }
    m_samples = static_cast<uint32_t>(samples);
    // The extra byte keeps the buffer at one byte or more even for an empty source line.
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_sourceBytes) + 1]);
    if (!m_line) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstConvertBits4To8NoRangeConversion::initiate()");
        return false;
    }
    return true;
}

int RstConvertBits4To8NoRangeConversion::read(uint8_t* line) {
    // A source line of unexpected length ends the call with 0 before anything is written to the
    // output.
    if (source()->read(m_line.get()) != m_sourceBytes) {
        return 0;
    }
    const uint32_t pairs = m_samples / 2;
    for (uint32_t i = 0; i < pairs; ++i) {
        // The high half comes first: byte 0xA3 becomes 10, then 3.
        line[2 * i] = static_cast<uint8_t>(m_line[i] >> 4);
        line[2 * i + 1] = static_cast<uint8_t>(m_line[i] & 0x0F);
    }
    // An odd count leaves one sample in the high half of the last byte used: with 5 samples, pairs
    // is 2 and line[4] comes from m_line[2].
    if (m_samples % 2 != 0) {
        line[m_samples - 1] = static_cast<uint8_t>(m_line[pairs] >> 4);
    }
    return static_cast<int>(m_samples);
}
