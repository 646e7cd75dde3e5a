/*
 * The first call builds the shared instance; later calls return it.
 */
#include "compactpdf/rst/colour/RstYCbCrColorType.h"

const RstYCbCrColorType* RstYCbCrColorType::instance() {
    static const RstYCbCrColorType type;
    return &type;
}
