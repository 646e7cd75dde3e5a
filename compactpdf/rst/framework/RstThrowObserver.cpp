/*
 * Turns a reported status into a C++ exception, so that a failure leaves the reporting operation
 * by unwinding.
 */
#include "compactpdf/rst/framework/RstThrowObserver.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

void RstThrowObserver::notify(const void* /*source*/, int32_t& status, const std::string& /*message*/) {
    throw RstStatus(status);
}

RstThrowObserver* RstThrowObserver::create() {
    RstThrowObserver* observer = new (std::nothrow) RstThrowObserver();
    // The nothrow form of new makes this test meaningful; plain new would throw std::bad_alloc
    // instead.
    if (observer == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstThrowObserver::create()");
    }
    return observer;
}
