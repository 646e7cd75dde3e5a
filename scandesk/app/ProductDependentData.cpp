/*
 * Reads product strings from the string table; two go into fixed-size buffers of the caller
 * through one shared helper, the third is returned as a std::string.
 */
#include "scandesk/app/ProductDependentData.h"

#include <cstring>

#include "platform/mfc/CString.h"
#include "resources/scandesk/resource.h"

namespace {

constexpr size_t kTwStr32 = 34;

bool copyString(unsigned id, char* buffer, size_t size) {
    if (buffer == nullptr || size < kTwStr32)
        return false;
    CString text;
    text.LoadString(id);
    // Writes exactly 33 bytes: a shorter string is padded with zeros, a longer one is cut without
    // a terminator, hence the zero set in the last byte.
    std::strncpy(buffer, text, kTwStr32 - 1);
    buffer[kTwStr32 - 1] = '\0';
    return true;
}

} // namespace

namespace scandesk_app {

bool ProductDependentData::GetProductFamily(char* buffer, size_t size) const {
    return copyString(IDS_PRODUCT_FAMILY, buffer, size);
}

bool ProductDependentData::GetProductName(char* buffer, size_t size) const {
    return copyString(IDS_PRODUCT_NAME, buffer, size);
}

std::string ProductDependentData::GetDefaultSourceName() const {
    CString text;
    text.LoadString(IDS_DEFAULT_SOURCE);
    return std::string(text);
}

} // namespace scandesk_app
