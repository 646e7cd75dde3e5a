#include "scandesk/Common/StFileBuffering.h"

#include "scandesk/Common/CComFile.h"

StFileBuffering::StFileBuffering(CComFile* file, int32_t size) : m_file(file), m_added(false) {
    if (file->IsBuffered())
        return;
    file->SetBufferSize(size > 0 ? size : 0x4000);
    m_added = true;
}

StFileBuffering::~StFileBuffering() {
    if (!m_added)
        return;
    try {
        m_file->SetBufferSize(0);
    } catch (...) {
        // A write failure of the pending bytes cannot leave a destructor.
    }
}
