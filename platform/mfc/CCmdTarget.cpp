/*
 * Finds the handler of a message by walking linked static tables, from the map the virtual
 * GetMessageMap answers down to the root map. OnCmdMsg runs that search for commands and calls the
 * adapter of the entry found.
 */
#include "platform/mfc/CCmdTarget.h"

namespace {
const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, 0, nullptr, nullptr}};
const AFX_MSGMAP kRootMap = {nullptr, &kNoEntries[0]};

bool entryMatches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id) {
    // The variable is read at search time, so its number may be registered after the table is
    // built; while it holds zero the entry matches nothing.
    if (e.pRegistered != nullptr)
        return *e.pRegistered != 0 && *e.pRegistered == message;
    if (e.nMessage != message)
        return false;
    if (message == WM_COMMAND || message == WM_NOTIFY)
        return e.nCode == code && id >= e.nID && id <= e.nLastID;
    // Reflected entries carry no id range, so the code alone decides.
    if (message == WM_REFLECT_COMMAND || message == WM_REFLECT_NOTIFY)
        return e.nCode == code;
    return true;
}
} // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    return &kRootMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
            if (entryMatches(*e, message, code, id))
                return e;
        }
        if (map == &kRootMap)
            break;
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, static_cast<UINT>(code), id);
    if (e == nullptr)
        return FALSE;
    LRESULT result = 0;
    return e->pfn(this, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0, &result);
}
