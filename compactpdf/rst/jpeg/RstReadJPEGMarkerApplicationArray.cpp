/*
 * Reads one APPn segment into a record of its own and appends it to the list, so stream order is
 * kept for those who search it later.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerApplicationArray.h"

#include "compactpdf/rst/jpeg/RstJPEGSegmentInput.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

using In = RstJPEGSegmentInput;

bool RstReadJPEGMarkerApplicationArray::read(InputStorage* storage, int code) {
    std::unique_ptr<RstJPEGMarkerApplication> record(new (std::nothrow) RstJPEGMarkerApplication);
    if (!record) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstReadJPEGMarkerApplicationArray::read()");
        return false;
    }
    record->marker = code;
    // The length counts its own two bytes. A value of 1 would give a payload size of -1, which
    // turns into a huge size_t in assign().
    if (!In::u16(storage, record->length) || record->length < 2) {
        return false;
    }
    record->payload.assign(static_cast<size_t>(record->length - 2), 0);
    if (!In::bytes(storage, record->payload.data(), record->length - 2)) {
        return false;
    }
    // Only a fully read record joins the list; on an earlier return the unique_ptr frees it.
    segments.push_back(std::move(record));
    return true;
}
