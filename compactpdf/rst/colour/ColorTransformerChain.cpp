#include "compactpdf/rst/colour/ColorTransformerChain.h"

void ColorTransformerChain::append(ColorTransformer* transformer) {
    if (transformer == nullptr) {
        return;
    }
    Handle handle(transformer);
    if (handle) {
        m_transformers.push_back(handle);
    }
}

ColorTransformerChain ColorTransformerChain::inverse() const {
    ColorTransformerChain result;
    for (auto it = m_transformers.rbegin(); it != m_transformers.rend(); ++it) {
        InverseResult r = (*it)->inverse();
        if (r.transformer == nullptr) {
            // An inverse that could not be allocated answers status 0; the chain must not look usable then.
            ColorTransformerChain failed;
            failed.m_status = r.status != 0 ? r.status : -1;
            return failed;
        }
        result.append(r.transformer);
    }
    return result;
}
