/*
 * Converts c, m, y, k bytes to RGB with table lookups and one multiplication per colour. SetLimits
 * fills two tables that belong together: m_ink holds the light an ink byte leaves, and m_scale
 * turns the black byte's entry into a 16.16 fixed-point factor. The conversions all end in
 * ConvertOne, and ConvertPixelsWithTables adds a second pass through m_channel.
 */
#include "scandesk/Image/CmykToneConverter.h"

#include <cstring>

CmykToneConverter::CmykToneConverter() : m_low(0), m_high(0) {
    std::memset(m_ink, 0, sizeof m_ink);
    std::memset(m_scale, 0, sizeof m_scale);
    ResetTables();
}

void CmykToneConverter::SetLimits(int16_t low, int16_t high) {
    m_low = low;
    m_high = high;
    // Equal limits would divide by zero below, and a difference above 255 would run past the end
    // of m_scale.
    if (!(low < high && high - low < 256))
        return;
    const uint32_t d = static_cast<uint32_t>(high - low);
    // Adding d * d / 2 rounds to nearest. Even for d = 255 the sum stays below 2^32. Limits 25 and
    // 225 give d = 200 and m_scale[200] = 83558.
    for (uint32_t k = 0; k <= d; ++k)
        m_scale[k] = (k * 16711680u + d * d / 2) / (d * d);
    for (int32_t i = 0; i < 256; ++i) {
        // The scale is inverted: with limits 25 and 225, bytes up to 25 give 200, 125 gives 100,
        // and 225 or more gives 0.
        int32_t ink = high - i;
        if (ink < 0)
            ink = 0;
        if (ink > static_cast<int32_t>(d))
            ink = static_cast<int32_t>(d);
        m_ink[i] = static_cast<uint8_t>(ink);
    }
}

void CmykToneConverter::SetDefaultLimits() {
    SetLimits(25, 225);
}

void CmykToneConverter::ResetTables() {
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < 256; ++i)
            m_channel[c][i] = static_cast<uint8_t>(i);
    }
    std::memset(m_fourth, static_cast<uint8_t>(m_low), sizeof m_fourth);
}

void CmykToneConverter::LoadChannelTable(int32_t channel, const uint8_t table[256]) {
    if (channel >= 0 && channel < 3)
        std::memcpy(m_channel[channel], table, 256);
}

// Equal limits count as not set, so a pair such as 50 and 50 is also replaced by the defaults at
// the next conversion.
void CmykToneConverter::EnsureLimits() {
    if (m_low == m_high)
        SetDefaultLimits();
}

void CmykToneConverter::ConvertOne(const uint8_t cmyk[4], uint8_t rgb[3]) {
    EnsureLimits();
    // With the default limits, k = 25 gives s = 83558; c = 125 then gives (83558 * 100 + 32768) >>
    // 16 = 127. With k = 225, s is 0 and the pixel is black.
    const uint32_t s = m_scale[m_ink[cmyk[3]]];
    rgb[0] = static_cast<uint8_t>((s * m_ink[cmyk[0]] + 32768) >> 16);
    rgb[1] = static_cast<uint8_t>((s * m_ink[cmyk[1]] + 32768) >> 16);
    rgb[2] = static_cast<uint8_t>((s * m_ink[cmyk[2]] + 32768) >> 16);
}

void CmykToneConverter::ConvertPixels(int32_t count, int32_t rows, const uint8_t* source, int32_t sourceStep,
                                      int32_t sourceRowStep, uint8_t* destination,
                                      int32_t destinationBytesPerPixel, int32_t destinationRowStep) {
    if (destinationBytesPerPixel != 3 && destinationBytesPerPixel != 4)
        return;
    EnsureLimits();
    const int32_t skip = destinationBytesPerPixel - 3;
    for (int32_t row = 0; row < rows; ++row) {
        // Each row starts from the base pointer, so padding is skipped and a negative row step
        // walks upwards; the intptr_t cast keeps the offset from overflowing 32 bits on 64-bit
        // platforms.
        const uint8_t* s = source + static_cast<intptr_t>(row) * sourceRowStep;
        uint8_t* d = destination + static_cast<intptr_t>(row) * destinationRowStep;
        for (int32_t i = 0; i < count; ++i, s += sourceStep, d += destinationBytesPerPixel)
            ConvertOne(s, d + skip);
    }
}

void CmykToneConverter::ConvertPixelsWithTables(int32_t count, int32_t rows, const uint8_t* source,
                                                int32_t sourceStep, int32_t sourceRowStep,
                                                uint8_t* destination, int32_t destinationBytesPerPixel,
                                                int32_t destinationRowStep) {
    if (destinationBytesPerPixel != 3 && destinationBytesPerPixel != 4)
        return;
    ConvertPixels(count, rows, source, sourceStep, sourceRowStep, destination, destinationBytesPerPixel,
                  destinationRowStep);
    const int32_t skip = destinationBytesPerPixel - 3;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* d = destination + static_cast<intptr_t>(row) * destinationRowStep + skip;
        for (int32_t i = 0; i < count; ++i, d += destinationBytesPerPixel) {
            // Works in place on the finished RGB bytes, each serving as the index of its own
            // replacement.
            for (int32_t c = 0; c < 3; ++c)
                d[c] = m_channel[c][d[c]];
        }
    }
}

void CmykToneConverter::ConvertToPlanes(int32_t count, const uint8_t* source, int32_t sourceStep,
                                        uint8_t* red, uint8_t* green, uint8_t* blue) {
    EnsureLimits();
    for (int32_t i = 0; i < count; ++i, source += sourceStep) {
        uint8_t rgb[3];
        ConvertOne(source, rgb);
        red[i] = rgb[0];
        green[i] = rgb[1];
        blue[i] = rgb[2];
    }
}
