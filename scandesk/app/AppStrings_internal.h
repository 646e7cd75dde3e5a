#pragma once
// Helpers the application's units share: texts of the string table (of the language library
// when one is in use) and the flags of the application's message boxes.

#include "platform/windows.h"
#include "platform/mfc/CString.h"

namespace scandesk_app {

inline CString LoadAppString(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

/// A save whose transfer was cancelled before one page of it came.
constexpr const char* kNothingSavedAfterCancel = "スキャンが中止されたため、ファイルは保存されませんでした。";

/// Every message box of the application: exclamation icon, system-modal.
constexpr UINT kMessageFlags = MB_ICONEXCLAMATION | MB_SYSTEMMODAL;

} // namespace scandesk_app
