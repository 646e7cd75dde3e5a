/*
 * Hands out one L* type object, built on first use.
 */
#include "compactpdf/rst/colour/RstLstarColorType.h"

const RstLstarColorType* RstLstarColorType::instance() {
    static const RstLstarColorType type;
    return &type;
}
