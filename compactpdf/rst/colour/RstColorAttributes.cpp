/*
 * Reduces a reader's header to the three values that select a transformer.
 */
#include "compactpdf/rst/colour/RstColorAttributes.h"

#include "compactpdf/rst/framework/RstHeader.h"

namespace {
RstColorAttributes from_header(const RstHeader& h) {
    return RstColorAttributes(static_cast<uint32_t>(h.bits_per_sample),
                              static_cast<uint32_t>(h.samples_per_pixel), h.sample_format);
}
} // namespace

// The values are copied, so the reader isn't consulted again.
RstColorAttributes::RstColorAttributes(RstRoot* reader)
    : RstColorAttributes(from_header(RstHeader(reader))) {}
