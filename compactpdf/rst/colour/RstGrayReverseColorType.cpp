/*
 * Hands out one reversed-gray type object, built on first use.
 */
#include "compactpdf/rst/colour/RstGrayReverseColorType.h"

const RstGrayReverseColorType* RstGrayReverseColorType::instance() {
    static const RstGrayReverseColorType type;
    return &type;
}
