/*
 * Keeps one shared CMY instance, so comparing pointers identifies the type.
 */
#include "compactpdf/rst/colour/RstCMYColorType.h"

const RstCMYColorType* RstCMYColorType::instance() {
    static const RstCMYColorType type;
    return &type;
}
