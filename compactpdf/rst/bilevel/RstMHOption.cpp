/*
 * Copies the option through its copy constructor; when the allocation fails, the error is reported
 * and null is returned.
 */
#include "compactpdf/rst/bilevel/RstMHOption.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstCodingOption* RstMHOption::clone() const {
    RstMHOption* copy = new (std::nothrow) RstMHOption(*this);
    if (copy == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstMHOption::clone()");
    }
    return copy;
}
