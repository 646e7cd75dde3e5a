/*
 * Copies the two JBIG writer options through their own copy constructors, so that the shared
 * fields l0 and mx go along with the derived ones.
 */
#include "compactpdf/rst/bilevel/RstEncodeJBIGT43Option.h"
#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstCodingOption* RstEncodeJBIGT85Option::clone() const {
    // nothrow turns a failed allocation into null, which is reported and then answered.
    RstEncodeJBIGT85Option* copy = new (std::nothrow) RstEncodeJBIGT85Option(*this);
    if (copy == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstEncodeJBIGT85Option::clone()");
    }
    return copy;
}

RstCodingOption* RstEncodeJBIGT43Option::clone() const {
    RstEncodeJBIGT43Option* copy = new (std::nothrow) RstEncodeJBIGT43Option(*this);
    if (copy == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstEncodeJBIGT43Option::clone()");
    }
    return copy;
}
