/*
 * Reverses the bytes of a value in place when the file's byte order, set beforehand through
 * set_byte_order, differs from the machine's own order.
 */
#include "compactpdf/rst/framework/EndianConversion.h"

#include <algorithm>
#include <bit>

bool EndianConversion::set_byte_order(int flag) {
    const bool wasPlain = !m_reverse;
    const bool fileLittle = flag == 1;
    m_reverse = fileLittle != (std::endian::native == std::endian::little);
    return wasPlain;
}

void EndianConversion::convert(void* buf, int32_t n) const {
    if (m_reverse && n > 1) {
        auto* bytes = static_cast<unsigned char*>(buf);
        std::reverse(bytes, bytes + n);
    }
}
