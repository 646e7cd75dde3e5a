/*
 * Names the numeric codes found in TIFF tags, as unscoped enums nested in classes that inherit
 * from one another, so that the last class offers the base codes and the fax extensions under one
 * name. Nothing here holds state.
 */
#pragma once

#include <cstdint>

/// TIFF 6.0 code values (compression, photometric interpretation, field types).
class RstTIFF6Types {
public:
    enum Compression : uint32_t {
        COMPRESSION_NONE = 1,
        COMPRESSION_CCITT_RLE = 2,
        COMPRESSION_CCITT_T4 = 3,
        COMPRESSION_CCITT_T6 = 4,
        COMPRESSION_LZW = 5,
        COMPRESSION_OJPEG = 6,
        COMPRESSION_JPEG = 7,
        COMPRESSION_PACKBITS = 32773,
    };
    enum Photometric : uint32_t {
        PHOTOMETRIC_MINISWHITE = 0,
        PHOTOMETRIC_MINISBLACK = 1,
        PHOTOMETRIC_RGB = 2,
        PHOTOMETRIC_PALETTE = 3,
        PHOTOMETRIC_MASK = 4,
        PHOTOMETRIC_SEPARATED = 5,
        PHOTOMETRIC_YCBCR = 6,
        PHOTOMETRIC_CIELAB = 8,
        PHOTOMETRIC_ICCLAB = 9,
        PHOTOMETRIC_ITULAB = 10,
    };
    // The codes run from 1 to 13 without a gap, and the type sets of the tag reader rely on it:
    // code t is bit t - 1 there, so RATIONAL, 5, is bit 4.
    enum FieldType : uint32_t {
        TYPE_BYTE = 1,
        TYPE_ASCII = 2,
        TYPE_SHORT = 3,
        TYPE_LONG = 4,
        TYPE_RATIONAL = 5,
        TYPE_SBYTE = 6,
        TYPE_UNDEFINED = 7,
        TYPE_SSHORT = 8,
        TYPE_SLONG = 9,
        TYPE_SRATIONAL = 10,
        TYPE_FLOAT = 11,
        TYPE_DOUBLE = 12,
        TYPE_IFD = 13,
    };
    // Both bytes of a mark are equal, so it reads the same before the byte order is known.
    static constexpr uint32_t kLittleEndian = 0x4949; ///< "II"
    static constexpr uint32_t kBigEndian = 0x4D4D;    ///< "MM"
};

/// TIFF-FX (RFC 2301) code values.
class RstTIFFFXTypes : public RstTIFF6Types {
public:
    enum CompressionFX : uint32_t {
        COMPRESSION_JBIG_T85 = 9,
        COMPRESSION_JBIG_T43 = 10,
    };
    enum ImageLayerType : uint32_t {
        LAYER_BACKGROUND = 1,
        LAYER_PRIMARY = 2,
        LAYER_FOREGROUND = 3,
    };
};

/// All TIFF code values known to this library.
class RstTIFFTypes : public RstTIFFFXTypes {};
