/*
 * Records whether the file existed and was open before opening it; the destructor and Discard
 * decide from these flags what to undo.
 */
#include "scandesk/Common/StFileCreateOpen.h"

#include "scandesk/Common/CComFile.h"

StFileCreateOpen::StFileCreateOpen(CComFile* file, int mode)
    : m_file(file), m_existed(file->Exists() != 0), m_wasOpen(file->IsOpen() != 0), m_done(false) {
    if (!m_existed || !m_wasOpen)
        m_file->OpenAlways(mode);
}

StFileCreateOpen::~StFileCreateOpen() {
    if (m_done || m_wasOpen)
        return;
    try {
        m_file->Close();
    } catch (...) {
        // Best effort at the end of a scope.
    }
}

void StFileCreateOpen::Discard() {
    if (m_done)
        return;
    // Set before Close and Delete, so the destructor does not close again if either throws.
    m_done = true;
    if (!m_wasOpen)
        m_file->Close();
    if (!m_existed)
        m_file->Delete();
}
