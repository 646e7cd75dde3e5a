#include "compactpdf/rst/framework/RstProcess.h"

RstRead* RstProcess::source() const {
    // Stages ask for their source on every line: the cast is redone only when the source list changed.
    if (m_sourceChangesSeen != source_changes()) {
        m_source = sources().empty() ? nullptr : dynamic_cast<RstRead*>(sources().front());
        m_sourceChangesSeen = source_changes();
    }
    return m_source;
}
