/*
 * Lets through indexes from 0 to count - 1 and throws for others.
 */
#include "scandesk/codecs/CTIFFValue.h"

#include <stdexcept>

CTIFFValue::~CTIFFValue() = default;

void CTIFFValue::CheckIndex(int index, int count) {
    if (index < 0 || index >= count) {
        throw std::out_of_range("invalid vector<T> subscript");
    }
}
