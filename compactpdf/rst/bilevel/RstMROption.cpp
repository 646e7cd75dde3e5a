/*
 * Makes a heap copy that stays an RstMROption, so k survives cloning through a base pointer; a
 * failed allocation yields null.
 */
#include "compactpdf/rst/bilevel/RstMROption.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstCodingOption* RstMROption::clone() const {
    RstMROption* copy = new (std::nothrow) RstMROption(*this);
    if (copy == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstMROption::clone()");
    }
    return copy;
}
