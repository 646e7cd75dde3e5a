/*
 * Fills identity strings from the string table: both string getters hand their string id to
 * copyInto, which checks the field and cuts the text to fit.
 */
#include "netsource/core/ProductDependentData.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "netsource/core/CSourceStrings.h"

namespace {

constexpr size_t kStr32 = 34;

bool copyInto(unsigned id, char* field, size_t size) {
    if (field == nullptr || size < kStr32)
        return false;
    std::string text = CSourceStrings::Get(id);
    // All 34 bytes are zeroed and at most 33 copied, so the field stays zero-terminated; a 40-byte
    // text loses its last 7.
    std::memset(field, 0, kStr32);
    std::memcpy(field, text.data(), std::min(text.size(), kStr32 - 1));
    return true;
}

} // namespace

namespace netsource_app {

void ProductDependentData::GetVersion(unsigned* major, unsigned* minor) {
    *major = 1;
    *minor = 0;
}

bool ProductDependentData::GetProductFamily(char* field, size_t size) {
    return copyInto(47, field, size);
}

bool ProductDependentData::GetProductName(char* field, size_t size) {
    return copyInto(46, field, size);
}

} // namespace netsource_app
