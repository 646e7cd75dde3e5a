/*
 * Folds the raster library's many statuses into the few result codes of the exports. Statuses with
 * a name are sorted by the switch, further ones by number ranges, and the rest share one general
 * code. When the result is not 0, the text of the original status goes to the log, which keeps the
 * detail that the result code loses.
 */
#include "compactpdf/interface/KQResult.h"

#include "compactpdf/interface/CompactpdfLog.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace kqresult {

int32_t rst_status_to_result(int32_t status) {
    // The answer for a status that neither a case nor a range below claims.
    int32_t result = KQ_ETC_ERROR;
    switch (status) {
    case RST_TRUE:
        result = KQ_SUCCESS;
        break;
    case RST_CANCELED:
        // A cancelled pipeline is the caller's own request, not a failure.
        result = KQ_CANCELED;
        break;
    case IO_ERROR:
    case CANNOT_OPEN_FILE:
    case DISK_FULL_ERROR:
    case SEEK_ERROR:
    case TOO_LARGE_FILE:
        result = KQ_FILE_IO_ERROR;
        break;
    case INVALID_PARAM:
    case INVALID_DATA:
    case NOT_IMPLEMENTED:
    case INVALID_COMPRESS:
    case UNKNOWN_DEPTH:
    case UNKNOWN_CSPACE:
    case UNKNOWN_COMPRESS:
        result = KQ_INVALID_FORMAT;
        break;
    case INVALID_CODE:
    case UNKNOWN_FORMAT:
    case INVALID_ATTRIBUTE:
    case UNKNOWN_ATTRIBUTE:
    case INVALID_PAGE_NUMBER:
    case REC_INVALID_DATA:
    case REC_INVALID_CODE:
    case REC_INVALID_ATTRIBUTE:
    case REC_UNKNOWN_ATTRIBUTE:
    case REC_OTHER_ERROR:
        result = KQ_INVALID_FILE;
        break;
    default:
        // Each range is accepted with either sign, so where no case names them, 103 and -103 both
        // mean an invalid file.
        if ((status <= -100 && status >= -105) || (status <= -200 && status >= -204) ||
            (status >= 100 && status <= 105) || (status >= 200 && status <= 204)) {
            result = KQ_INVALID_FILE;
        }
        break;
    }
    if (result != 0 && kqlog::level() != 0) {
        kqlog::stamp();
        kqlog::write("RST Error: " + rst_status_text(status));
        kqlog::end_line();
    }
    return result;
}

} // namespace kqresult
