/*
 * Translates between colour type objects and numeric pixel codes. The two directions mirror each
 * other for the eight listed codes, but types recognised by a predicate come back as the shared
 * instance for their code, not necessarily as the object passed in.
 */
#include "compactpdf/rst/jpeg/RstHeaderVantle.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstLstarColorType.h"

int32_t RstHeaderVantle::pixel_type_of(const RstColorType* t) {
    if (t == nullptr) {
        return 0xFFFF;
    }
    // Identity first: L* also answers is_gray, both Lab types answer is_lab.
    if (t == RstLstarColorType::instance()) {
        return 0x47;
    }
    if (t == RstLABColorType::itu_instance()) {
        return 0x27;
    }
    if (t == RstLABColorType::instance()) {
        return 0x25;
    }
    if (t->is_rgb()) {
        return 0x08;
    }
    // Asked before is_gray(), so a type that answers both gets the reversed code.
    if (t->is_gray_reverse()) {
        return 0x49;
    }
    if (t->is_gray()) {
        return 0x48;
    }
    if (t->is_ycbcr()) {
        return 0x28;
    }
    if (t->is_cmyk()) {
        return 0x60;
    }
    return 0xFFFF;
}

const RstColorType* RstHeaderVantle::color_type_of(int32_t code) {
    // Only the low 16 bits count: 0x10048 selects grey like 0x48, and 0xFFFF falls through to
    // null.
    switch (code & 0xFFFF) {
    case 0x08:
        return RstColorType::rgb();
    case 0x25:
        return RstLABColorType::instance();
    case 0x27:
        return RstLABColorType::itu_instance();
    case 0x28:
        return RstColorType::ycbcr();
    case 0x47:
        return RstLstarColorType::instance();
    case 0x48:
        return RstColorType::gray();
    case 0x49:
        return RstColorType::gray_reverse();
    case 0x60:
        return RstColorType::cmyk();
    default:
        return nullptr;
    }
}
