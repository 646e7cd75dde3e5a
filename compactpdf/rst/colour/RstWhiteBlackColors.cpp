#include "compactpdf/rst/colour/RstWhiteBlackColors.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstPixelColorUInt.h"

RstWhiteBlackColors::RstWhiteBlackColors(const RstColorType* colorType)
    : m_colorType(RstColorType::rgb()), m_white{255, 255, 255}, m_black{0, 0, 0} {
    convert_to(colorType);
}

bool RstWhiteBlackColors::convert_to(const RstColorType* colorType) {
    // The values are in the current type (RGB at construction), also on a later conversion.
    RstPixelColorUInt white(m_colorType, 8, m_white);
    RstPixelColorUInt black(m_colorType, 8, m_black);
    m_white = white.transform_to(colorType);
    m_black = black.transform_to(colorType);
    m_colorType = colorType;
    return true;
}
