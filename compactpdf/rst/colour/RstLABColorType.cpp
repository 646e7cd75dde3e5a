/*
 * Hands out two Lab type objects; each function has its own static, so the pointers differ.
 */
#include "compactpdf/rst/colour/RstLABColorType.h"

const RstLABColorType* RstLABColorType::instance() {
    static const RstLABColorType type;
    return &type;
}

const RstLABColorType* RstLABColorType::itu_instance() {
    static const RstLABColorType type;
    return &type;
}
