/*
 * Computes the byte length of a line, rounded up (10 one-bit pixels give 2 bytes), and rewinds the
 * storage for rereading.
 */
#include "compactpdf/rst/bilevel/RstReadJBIG.h"

RstReadJBIG::RstReadJBIG(InputStorage* storage, const RstHeader& header)
    : m_lineBytes(static_cast<uint32_t>(
          (static_cast<int64_t>(header.width) * header.bits_per_sample * header.samples_per_pixel + 7) / 8)),
      m_storage(storage), m_header(header) {}

void RstReadJBIG::reset() {
    m_storage->rewind();
}
