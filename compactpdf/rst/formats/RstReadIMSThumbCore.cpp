/*
 * Picks the first thumbnail record out of an already parsed header and opens a raw or coded reader
 * on its bytes, positioning the data storage at the record first.
 */
#include "compactpdf/rst/formats/RstReadIMSThumbCore.h"
#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/formats/IMSRecords_internal.h"

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReadRaw.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstRead* RstReadIMSThumbCore::create_thumbnail_reader(InputStorage* data, const RstIMSHeader& header) {
    const RstIMSRecord* thumb = nullptr;
    for (const RstIMSRecord& record : header.records()) {
        if (record.kind() == RstIMSRecord::KIND_THUMBNAIL) {
            thumb = &record;
            break;
        }
    }
    if (thumb == nullptr)
        return nullptr;
    // The range is checked before the seek below, which narrows the offset to 32 bits and moves
    // the position of data.
    if ((!thumb->carries_image() && !thumb->carries_mask()) || !ims_internal::data_within(data, *thumb)) {
        rst_formats_internal::report(INVALID_DATA, "RstReadIMSThumbCore::create_thumbnail_reader()");
        return nullptr;
    }
    // Neither create call below is passed an offset, so the start of the record's bytes is
    // conveyed only by the position set here.
    data->seek(static_cast<int32_t>(thumb->data_offset()));
    const RstHeader& h = thumb->header;
    switch (h.coding) {
    case RstHeader::CODING_RAW:
        // A pitch of 0 is worked out from the width, as for the canvas objects.
        return RstReadRaw::create(data, h, ims_internal::row_pitch(*thumb, h), false, false);
    case RstHeader::CODING_MH:
    case RstHeader::CODING_MMR:
    case RstHeader::CODING_JPEG:
        // Confined to the record's data: the storage goes on past it.
        return RstReadCode::create(data, h, static_cast<int32_t>(thumb->data_length()), false);
    // Any other coding gives null, with data already moved to the record.
    default:
        return nullptr;
    }
}
