#pragma once

/// The format a storage was found to hold.
class RstImageFormat {
public:
    enum Code : int {
        TIFF = 0,
        JPEG = 1,
        JPEG_FAX = 2,
        SUN_RASTER = 3,
        BMP = 4,
        CALS = 5,
        PNG = 6,
        GIF = 7,
        EDMICS_MMR = 8,
        EXIF = 9,
        PDF = 12,
        EDMICS_RLC = 13,
    };
    /// Indices of the environment's format-enable flags.
    enum Flag : int {
        FLAG_TIFF = 0,
        FLAG_TIFF_JBIG_T43 = 1,
        FLAG_TIFF_JBIG_T85 = 2,
        FLAG_TIFF_MRC = 3,
        FLAG_JPEG = 4,
        FLAG_EXIF = 5,
        FLAG_BMP = 6,
        FLAG_PNG = 7,
        FLAG_EDMICS_MMR = 8,
        FLAG_EDMICS_RLC = 9,
        FLAG_SUN_RASTER = 10,
        FLAG_CALS = 11,
        FLAG_PDF = 12,
        FLAG_GIF = 13,
    };

    explicit RstImageFormat(int code = TIFF) : m_code(code) {}
    RstImageFormat(const RstImageFormat&) = default;
    RstImageFormat& operator=(const RstImageFormat&) = default;
    virtual ~RstImageFormat() = default;

    int code() const { return m_code; }
    bool operator==(int code) const { return m_code == code; }

private:
    int m_code;
};
