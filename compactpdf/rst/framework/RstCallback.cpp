/*
 * Builds the decorator over a source that is not null, under a guard made before the allocation
 * and passed with the new object to rst_create_end.
 */
#include "compactpdf/rst/framework/RstCallback.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstReadCallback* RstCallback::create(RstRead* source, const RstReadCallbackHandler& handler) {
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstCallback::create()");
        return nullptr;
    }
    RstCreateGuard guard(source);
    return rst_create_end(new RstReadCallback(source, handler), guard);
}
