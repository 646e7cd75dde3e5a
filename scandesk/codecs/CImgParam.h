#pragma once
// The page descriptor a writer receives at the start of each page: what the scanner delivers.

#include <cstdint>

class CImgParam {
public:
    CImgParam() = default;
    CImgParam(int colourKind, int width, int height, int bytesPerRow, double resolution)
        : m_colourKind(colourKind), m_width(width), m_height(height), m_bytesPerRow(bytesPerRow),
          m_resolution(resolution) {}
    virtual ~CImgParam() = default;

    /// Bytes of one packed row: (width + 7) / 8, width or 3 x width by colour kind; 0 for other kinds.
    int64_t PackedRowLength() const {
        switch (m_colourKind) {
        case 1:
            return (static_cast<int64_t>(m_width) + 7) / 8;
        case 2:
            return m_width;
        case 3:
            return 3 * static_cast<int64_t>(m_width);
        default:
            return 0;
        }
    }

    int m_colourKind = 0;    ///< 1 bilevel (1 bit), 2 grey (8 bits), 3 RGB (3 x 8 bits)
    int m_width = 0;         ///< pixels per row
    int m_height = 0;        ///< rows of the page
    int m_bytesPerRow = 0;   ///< bytes of one row as delivered, at least the packed row length
    double m_resolution = 0; ///< dots per inch, both axes
};
