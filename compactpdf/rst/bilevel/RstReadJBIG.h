#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>

/// Common part of the JBIG readers: the storage they decode (not owned) and the header they announce.
class RstReadJBIG : public RstRead {
public:
    /// The announced header.
    void header(RstHeader& out) override { out = m_header; }
    /// Goes back to the start of the storage.
    void reset() override;

protected:
    RstReadJBIG(InputStorage* storage, const RstHeader& header);

    uint32_t m_lineBytes;
    InputStorage* m_storage;
    RstHeader m_header;
};
