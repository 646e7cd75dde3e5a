#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// A sink at the end of a pipeline. The caller calls write() until it answers false, then release(), which
/// frees the writer and, through the graph, every node it held (see RstRoot).
class RstWrite : public RstRoot {
public:
    RstWrite() = default;
    explicit RstWrite(RstRoot* source) : RstRoot(source) {}

    /// The first source's header; an empty header when there is no source.
    void header(RstHeader& out) override;

    /// Performs one step of writing; answers false when the page is complete (or writing failed: see
    /// status()).
    virtual bool write() = 0;

    /// 1, or the negative status of the writer's last failure.
    int32_t status() const { return m_status; }

protected:
    int32_t m_status = 1;
};
