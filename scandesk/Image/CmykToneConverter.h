#pragma once
// CMYK to RGB through ink limits: inks below the low limit print as none, above the high limit
// as full, and the black ink scales the three colour inks, without a division per pixel.

#include <cstdint>

class CmykToneConverter {
public:
    /// Both limits 0 (not set); identity channel tables.
    CmykToneConverter();

    /// Stores the limits; when low < high and high - low < 256 fills, with d = high - low,
    /// scale[k] = (k x (255 << 16) + d x d / 2) / (d x d) for k = 0..d and ink[i] = high - i
    /// limited to 0..d.
    void SetLimits(int16_t low, int16_t high);
    /// Limits 25 and 225.
    void SetDefaultLimits();
    /// Identity in the three channel tables, the low limit in the fourth.
    void ResetTables();
    /// Loads the table of channel 0..2 from 256 bytes.
    void LoadChannelTable(int32_t channel, const uint8_t table[256]);

    /// Converts `count` pixels of `rows` rows of c, m, y, k bytes into RGB (destination 3 bytes a
    /// pixel) or one untouched sample and RGB (4 bytes); other destination sizes do nothing.
    void ConvertPixels(int32_t count, int32_t rows, const uint8_t* source, int32_t sourceStep,
                       int32_t sourceRowStep, uint8_t* destination, int32_t destinationBytesPerPixel,
                       int32_t destinationRowStep);
    /// As ConvertPixels, then each result through its channel table.
    void ConvertPixelsWithTables(int32_t count, int32_t rows, const uint8_t* source, int32_t sourceStep,
                                 int32_t sourceRowStep, uint8_t* destination,
                                 int32_t destinationBytesPerPixel, int32_t destinationRowStep);
    /// Converts `count` pixels into three separate planes.
    void ConvertToPlanes(int32_t count, const uint8_t* source, int32_t sourceStep, uint8_t* red,
                         uint8_t* green, uint8_t* blue);

    /// One pixel: red, green, blue of (c, m, y, k). Like every conversion, sets the default
    /// limits first when none are set.
    void ConvertOne(const uint8_t cmyk[4], uint8_t rgb[3]);

    int16_t Low() const { return m_low; }
    int16_t High() const { return m_high; }

private:
    void EnsureLimits();

    int16_t m_low;
    int16_t m_high;
    uint8_t m_ink[256];
    uint32_t m_scale[256];
    uint8_t m_channel[3][256];
    uint8_t m_fourth[256];
};
