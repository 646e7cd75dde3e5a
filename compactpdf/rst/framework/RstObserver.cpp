/*
 * Turns a reported status into a C++ exception: notify throws it by value, ignoring source and
 * message, so control never returns from the base version to its caller.
 */
#include "compactpdf/rst/framework/RstObserver.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

void RstObserver::notify(const void* /*source*/, int32_t& status, const std::string& /*message*/) {
    throw RstStatus(status);
}

RstObserver* RstObserver::create() {
    RstObserver* observer = new (std::nothrow) RstObserver();
    if (observer == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstObserver::create()");
    }
    return observer;
}
