/*
 * Turns lines of packed 1-bit samples into one byte per sample by table lookup. The factory
 * refuses unsuitable sources and fixes the sample count of a line. initiate() has to succeed
 * before read(), because it allocates the line buffer and fills the table that read() copies from.
 * Skipping and resetting go straight to the source, so no line position is kept here.
 */
#include "compactpdf/rst/framework/RstConvertBits1To8.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr const char* kConvertBits1To8CreateText = "RstConvertBits1To8::create()";
} // namespace

RstRoot* RstConvertBits1To8::create(RstRoot* source, uint8_t zeroValue, uint8_t oneValue) {
    RstCreateGuard guard(source);
    RstRead* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kConvertBits1To8CreateText);
        return nullptr;
    }
    const RstHeader h(source);
    // This test comes first, so an 8-bit source passes through whatever the two values are. The
    // guard is disarmed because the source itself is the answer and must not be marked creation
    // failed.
    if (h.bits_per_sample == 8) {
        guard.disarm();
        return source;
    }
    // Samples of a colour-mapped source are palette indices, so the new values must stay within
    // the two indices a single bit can name.
    if (h.colormap && (zeroValue > 1 || oneValue > 1)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kConvertBits1To8CreateText);
        return nullptr;
    }
    // Widened before multiplying, so that a product above INT32_MAX is seen and refused instead of
    // overflowing.
    const int64_t samples = static_cast<int64_t>(h.width) * h.samples_per_pixel;
    if (h.bits_per_sample != 1 || h.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        h.coding != RstHeader::CODING_RAW || samples < 1 || samples > INT32_MAX) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kConvertBits1To8CreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow)
                              RstConvertBits1To8(reader, static_cast<int32_t>(samples), zeroValue, oneValue),
                          guard);
}

// Splits the line for read(): 20 samples give 2 whole bytes and 4 remaining bits.
RstConvertBits1To8::RstConvertBits1To8(RstRead* source, int32_t samplesPerLine, uint8_t zeroValue,
                                       uint8_t oneValue)
    : RstProcess(source), m_zeroValue(zeroValue), m_oneValue(oneValue), m_samplesPerLine(samplesPerLine),
      m_wholeBytes(samplesPerLine / 8), m_remainingBits(samplesPerLine % 8) {}

void RstConvertBits1To8::header(RstHeader& out) {
    out = RstHeader(source());
    out.bits_per_sample = 8;
}

bool RstConvertBits1To8::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    // The source may deliver padded lines longer than the samples need, and its read() must have
    // room for them.
    const int32_t room = std::max(m_sourceLineBytes, (m_samplesPerLine + 7) / 8);
    m_sourceLine.reset(new (std::nothrow) uint8_t[static_cast<size_t>(room)]);
    m_table.reset(new (std::nothrow) uint8_t[256 * 8]);
    if (!m_sourceLine || !m_table) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstConvertBits1To8::initiate()");
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 8; ++k) {
            // The top bit of i fills the first byte of its row: with values 0 and 255, i = 0xA0
            // gives 255, 0, 255, then five zeros.
            m_table[i * 8 + k] = ((i >> (7 - k)) & 1) ? m_oneValue : m_zeroValue;
        }
    }
    return true;
}

int RstConvertBits1To8::read(uint8_t* line) {
    if (source()->read(m_sourceLine.get()) != m_sourceLineBytes ||
        m_sourceLineBytes < (m_samplesPerLine + 7) / 8) {
        return 0;
    }
    const uint8_t* in = m_sourceLine.get();
    for (int32_t i = 0; i < m_wholeBytes; ++i) {
        std::memcpy(line + 8 * i, m_table.get() + 8 * in[i], 8);
    }
    // Only the leading bytes of the last row are copied, so padding bits never reach line. For 20
    // samples, 4 bytes go to offset 16.
    if (m_remainingBits > 0) {
        std::memcpy(line + 8 * m_wholeBytes, m_table.get() + 8 * in[m_wholeBytes],
                    static_cast<size_t>(m_remainingBits));
    }
    return m_samplesPerLine;
}
