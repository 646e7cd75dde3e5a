/*
 * Duplicates the option on the heap without throwing: a failed allocation is reported and the
 * caller gets null instead.
 */
#include "compactpdf/rst/bilevel/RstMMROption.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstCodingOption* RstMMROption::clone() const {
    RstMMROption* copy = new (std::nothrow) RstMMROption(*this);
    if (copy == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstMMROption::clone()");
    }
    return copy;
}
