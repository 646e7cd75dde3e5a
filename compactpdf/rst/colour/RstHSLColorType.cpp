/*
 * Hands out one HSL type object, built on first use.
 */
#include "compactpdf/rst/colour/RstHSLColorType.h"

const RstHSLColorType* RstHSLColorType::instance() {
    static const RstHSLColorType type;
    return &type;
}
