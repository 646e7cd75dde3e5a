#pragma once

#include <cstdint>
#include <exception>
#include <string>

/// Status codes of the raster toolkit. 1 is success, 0 and below are errors (raised as RstStatus by the
/// environment's observer), other positive values are recoverable warnings: the stage reported the damage
/// and went on. The REC_ codes are the positive twins of the errors they recover from.
enum RstStatusCode : int32_t {
    RST_TRUE = 1,
    RST_FALSE = 0,
    NOT_ENOUGH_MEMORY = -1,
    INVALID_PARAM = -2,
    INVALID_DATA = -3,
    INVALID_CODE = -4,
    INVALID_OPERATION = -5,
    CANNOT_OPEN_FILE = -10,
    IO_ERROR = -11,
    UNKNOWN_FORMAT = -12,
    INVALID_ATTRIBUTE = -13,
    UNKNOWN_ATTRIBUTE = -14,
    DISK_FULL_ERROR = -15,
    SEEK_ERROR = -16,
    TOO_LARGE_FILE = -17,
    RST_CANCELED = -20,
    NOT_IMPLEMENTED = -50,
    NOT_ALLOWED = -51,
    NO_RESOLUTION = -100,
    NO_WIDTH = -101,
    NO_HEIGHT = -102,
    NO_DEPTH = -103,
    NO_CSPACE = -104,
    NO_IMAGE = -105,
    INVALID_RESOLUTION = -200,
    INVALID_WIDTH = -201,
    INVALID_HEIGHT = -202,
    INVALID_DEPTH = -203,
    INVALID_CSPACE = -204,
    INVALID_COMPRESS = -205,
    INVALID_PAGE_NUMBER = -206,
    UNKNOWN_DEPTH = -303,
    UNKNOWN_CSPACE = -304,
    UNKNOWN_COMPRESS = -305,
    REC_INVALID_DATA = 3,
    REC_INVALID_CODE = 4,
    REC_INVALID_ATTRIBUTE = 13,
    REC_UNKNOWN_ATTRIBUTE = 14,
    REC_NO_RESOLUTION = 100,
    REC_NO_WIDTH = 101,
    REC_NO_HEIGHT = 102,
    REC_NO_DEPTH = 103,
    REC_NO_CSPACE = 104,
    REC_NO_IMAGE = 105,
    REC_INVALID_RESOLUTION = 200,
    REC_INVALID_WIDTH = 201,
    REC_INVALID_HEIGHT = 202,
    REC_INVALID_DEPTH = 203,
    REC_INVALID_CSPACE = 204,
    REC_OTHER_ERROR = 1000,
};

/// The exception that carries a failed status (0 or below) from the reporting operation up to the library
/// boundary, which maps it to a result code. Raised by the observers of RstEnvironment; never by hand.
class RstStatus : public std::exception {
public:
    explicit RstStatus(int32_t status) noexcept : m_status(status) {}

    /// The status that was reported.
    int32_t status() const noexcept { return m_status; }

    /// A short fixed description; the status table text is rst_status_text(status()).
    const char* what() const noexcept override { return "RstStatus"; }

private:
    int32_t m_status;
};

/// The stored text of a status code, byte for byte as the library log writes it after "RST Error: ",
/// trailing blanks included. A code outside the table gets "想定外のエラーコード: <code>".
std::string rst_status_text(int32_t status);
