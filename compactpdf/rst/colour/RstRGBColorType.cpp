/*
 * Provides the single shared RGB colour type, constructed on the first call.
 */
#include "compactpdf/rst/colour/RstRGBColorType.h"

const RstRGBColorType* RstRGBColorType::instance() {
    static const RstRGBColorType type;
    return &type;
}
