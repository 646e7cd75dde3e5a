#include "compactpdf/rst/framework/RstMessager.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

void RstMessager::report(const void* /*source*/, int32_t& /*status*/, const std::string& /*message*/) {}

RstMessager* RstMessager::create() {
    RstMessager* messager = new (std::nothrow) RstMessager();
    if (messager == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstMessager::create()");
    }
    return messager;
}
