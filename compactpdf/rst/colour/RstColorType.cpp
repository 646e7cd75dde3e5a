/*
 * Gives callers one place to obtain the shared colour types and registers them with the stage
 * adapters. The accessors forward to the singleton of each class, except unknown(), which owns its
 * instance. install_in_stage_adapters() pairs stage pixel codes with those same pointers, so
 * comparison by identity also holds for types that come through the adapters.
 */
#include "compactpdf/rst/colour/RstColorType.h"

#include "compactpdf/rst/colour/RstCMYColorType.h"
#include "compactpdf/rst/colour/RstCMYKColorType.h"
#include "compactpdf/rst/colour/RstGrayColorType.h"
#include "compactpdf/rst/colour/RstGrayReverseColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstLstarColorType.h"
#include "compactpdf/rst/colour/RstRGBColorType.h"
#include "compactpdf/rst/colour/RstYCbCrColorType.h"
#include "compactpdf/rst/framework/RstHeaderVantle.h"

#include <iterator>

// This is an object of the base class itself, so the default predicates and the channel count of 0
// apply.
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

void RstColorType::install_in_stage_adapters() {
    // Channel counts come from the types themselves, so the CMYK entry carries 4. CMY has an
    // accessor but no entry.
    static const RstVantleColorTypes::Entry kEntries[] = {
        {VANTLE_RGB, rgb(), rgb()->channels()},
        {VANTLE_CIELAB, RstLABColorType::instance(), RstLABColorType::instance()->channels()},
        {VANTLE_ITULAB, RstLABColorType::itu_instance(), RstLABColorType::itu_instance()->channels()},
        {VANTLE_YCBCR, ycbcr(), ycbcr()->channels()},
        {VANTLE_LSTAR, lstar(), lstar()->channels()},
        {VANTLE_GRAY, gray(), gray()->channels()},
        {VANTLE_GRAY_REVERSE, gray_reverse(), gray_reverse()->channels()},
        {VANTLE_CMYK, cmyk(), cmyk()->channels()},
    };
    // Static because the adapters are given its address; a repeated call passes the same table
    // again.
    static const RstVantleColorTypes kTypes{kEntries, static_cast<int32_t>(std::size(kEntries)), unknown()};
    RstHeaderVantle::set_color_types(&kTypes);
}
