#pragma once

#include "compactpdf/rst/bilevel/JBIGContext.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rsttest {

/// A zeroed coder record on the heap (it is large).
inline std::unique_ptr<JBIGContext> new_context() {
    std::unique_ptr<JBIGContext> c(new JBIGContext());
    return c;
}

/// Parameters of one coding.
struct JbigParams {
    uint32_t l0 = 128;
    int options = 0;
    int mx = 0;
};

/// The T.85 stream the core writes for page; *status gets the core status at the end.
inline std::vector<uint8_t> jbig_encode(const BilevelPage& page, const JbigParams& p, int* status = nullptr) {
    std::vector<uint8_t> out;
    auto c = new_context();
    rstJBIGEncInit(c.get(), 0, 1, 4, sizeof(JBIGContext));
    rstJBIGEncSetSize(c.get(), static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height));
    rstJBIGEncSetStripeLines(c.get(), p.l0);
    rstJBIGEncSetOptions(c.get(), p.options);
    rstJBIGEncSetMX(c.get(), p.mx);
    rstJBIGEncSetOutput(
        c.get(),
        [](JBIGContext*, int byte, void* user) {
            static_cast<std::vector<uint8_t>*>(user)->push_back(static_cast<uint8_t>(byte));
        },
        &out);
    rstJBIGEncStart(c.get());
    rstJBIGEncBeginImage(c.get());
    for (int y = 0; y < page.height; ++y) {
        rstJBIGEncLine(c.get(), page.row(y));
    }
    const int s = rstJBIGEncFinish(c.get());
    if (status != nullptr) {
        *status = s;
    }
    return out;
}

/// Bytes served to a decoding core.
struct ByteFeed {
    const std::vector<uint8_t>* data;
    size_t at = 0;
};

/// The page the core decodes from a T.85 stream (profile 0) or a stream of the given profile; *status
/// gets the core status at the end. Lines that fail leave the rest of the page white.
inline BilevelPage jbig_decode(const std::vector<uint8_t>& code, int* status, int profile = 0) {
    BilevelPage page;
    auto c = new_context();
    ByteFeed feed{&code};
    rstJBIGDecInit(c.get(), profile, 1, 4, sizeof(JBIGContext));
    rstJBIGDecSetInput(
        c.get(),
        [](JBIGContext* ctx, void* user) {
            auto* f = static_cast<ByteFeed*>(user);
            if (f->at >= f->data->size()) {
                rstJBIGSetStatus(ctx, JBIG_IO);
                return 0;
            }
            return static_cast<int>((*f->data)[f->at++]);
        },
        &feed);
    rstJBIGDecReadHeader(c.get());
    rstJBIGDecBeginImage(c.get());
    // Damaged headers may announce huge images: only pages up to 64 Mpixels are decoded.
    if (c->status == 0 && static_cast<uint64_t>(c->xd) * c->yd <= (uint64_t{1} << 26)) {
        page.width = static_cast<int>(c->xd);
        page.height = static_cast<int>(c->yd);
        page.bits.assign(static_cast<size_t>(page.row_bytes()) * page.height, 0);
        for (int y = 0; y < page.height && c->status == 0; ++y) {
            rstJBIGDecLine(c.get(), page.row(y));
        }
        rstJBIGDecFinish(c.get());
    }
    *status = c->status;
    return page;
}

} // namespace rsttest
