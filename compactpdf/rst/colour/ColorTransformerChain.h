#pragma once

#include "compactpdf/rst/colour/ColorTransformer.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

#include <vector>

/// An ordered list of transformers applied one after the other (each one's output layout is the next
/// one's input layout), with a status: 0 for a usable chain, otherwise the status of the inverse that
/// failed (the list is then empty). A value: copies share the transformers through their handles.
class ColorTransformerChain {
public:
    using Handle = RstCountedHandle<ColorTransformer>;

    /// Appends transformer (owned from now on; null is not appended).
    void append(ColorTransformer* transformer);

    /// The inverses of the members from the last to the first. The first member without an inverse
    /// ends the walk: the result is empty and carries that member's status. A member whose inverse cannot
    /// be allocated gives an empty chain with status -1.
    ColorTransformerChain inverse() const;

    const std::vector<Handle>& transformers() const { return m_transformers; }
    bool empty() const { return m_transformers.empty(); }
    size_t size() const { return m_transformers.size(); }
    int status() const { return m_status; }
    void set_status(int status) { m_status = status; }

private:
    std::vector<Handle> m_transformers;
    int m_status = 0;
};
