/*
 * Hands out one gray type object, built on first use.
 */
#include "compactpdf/rst/colour/RstGrayColorType.h"

const RstGrayColorType* RstGrayColorType::instance() {
    static const RstGrayColorType type;
    return &type;
}
