#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

/// Hands its source out in links, one after the other, each of which looks like a complete image to the
/// writer that reads it and ends after the link's share (a TIFF writer's strips). The owner opens each link
/// with next_link, builds the link's writer over this node, lets it run to its end and releases it.
class RstNestedProcess : public RstProcess {
public:
    int line_bytes() override { return source()->line_bytes(); }

    /// Opens the next link of n lines or bytes; answers whether one was opened. The base opens none.
    virtual bool next_link(uint32_t n);

    /// Marks the whole image as handed out.
    void set_finished() { m_finished = true; }
    bool finished() const { return m_finished; }

    /// When the ending node is the first of exactly two consumers (the owner, while a link's writer is still
    /// linked), the link's writer is released first; then the node ends as any node does.
    void end(RstRoot* by) noexcept override;

protected:
    explicit RstNestedProcess(RstRead* source) : RstProcess(source) {}

private:
    bool m_finished = false;
};
