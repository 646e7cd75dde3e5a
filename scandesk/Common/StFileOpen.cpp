#include "scandesk/Common/StFileOpen.h"

#include "scandesk/Common/CComFile.h"

StFileOpen::StFileOpen(CComFile* file, int mode) : m_file(file), m_opened(false) {
    if (!file->IsOpen()) {
        file->OpenExisting(mode);
        m_opened = true;
    }
}

StFileOpen::~StFileOpen() {
    if (!m_opened)
        return;
    try {
        m_file->Close();
    } catch (...) {
        // Closing is best effort at the end of a scope; the failure that ends the scope wins.
    }
}
