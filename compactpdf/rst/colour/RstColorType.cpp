#include "compactpdf/rst/colour/RstColorType.h"

#include "compactpdf/rst/colour/RstCMYColorType.h"
#include "compactpdf/rst/colour/RstCMYKColorType.h"
#include "compactpdf/rst/colour/RstGrayColorType.h"
#include "compactpdf/rst/colour/RstGrayReverseColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstLstarColorType.h"
#include "compactpdf/rst/colour/RstRGBColorType.h"
#include "compactpdf/rst/colour/RstYCbCrColorType.h"

const RstColorType* RstColorType::unknown() {
    static const RstColorType type;
    return &type;
}

const RstColorType* RstColorType::gray() {
    return RstGrayColorType::instance();
}

const RstColorType* RstColorType::gray_reverse() {
    return RstGrayReverseColorType::instance();
}

const RstColorType* RstColorType::rgb() {
    return RstRGBColorType::instance();
}

const RstColorType* RstColorType::cmy() {
    return RstCMYColorType::instance();
}

const RstColorType* RstColorType::cmyk() {
    return RstCMYKColorType::instance();
}

const RstColorType* RstColorType::lab() {
    return RstLABColorType::instance();
}

const RstColorType* RstColorType::ycbcr() {
    return RstYCbCrColorType::instance();
}

const RstColorType* RstColorType::lstar() {
    return RstLstarColorType::instance();
}
