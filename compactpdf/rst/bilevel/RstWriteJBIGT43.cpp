#include "compactpdf/rst/bilevel/RstWriteJBIGT43.h"

#include "compactpdf/rst/bilevel/RstPushWriteT43.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPushPullWriteBridge.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstRoot* RstWriteJBIGT43::create(RstRoot* source, OutputStorage* storage, const RstEncodeJBIGT43Option* option,
                                 bool reverseBits) {
    static const char* const kText = "RstWriteJBIGT43::create()";
    RstCreateGuard guard(source);
    if (dynamic_cast<RstReadCode*>(source) != nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_OPERATION, kText);
        return nullptr;
    }
    RstRead* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(source);
    RstPushWriteT43* push = RstPushWriteT43::create(storage, h, option, reverseBits);
    if (push == nullptr) {
        return nullptr;
    }
    // The bridge owns the push writer from here on, and ends it when it cannot be made.
    RstPushPullWriteBridge* bridge = RstPushPullWriteBridge::create(reader, push, storage);
    if (bridge == nullptr) {
        return nullptr;
    }
    return rst_create_end(bridge, guard);
}
