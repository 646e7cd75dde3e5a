/*
 * Keeps one shared CMYK instance, created on the first call.
 */
#include "compactpdf/rst/colour/RstCMYKColorType.h"

const RstCMYKColorType* RstCMYKColorType::instance() {
    static const RstCMYKColorType type;
    return &type;
}
