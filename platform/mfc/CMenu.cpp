#include "platform/mfc/CMenu.h"

#include "platform/modules/modules.h"

#include <map>
#include <memory>
#include <mutex>

namespace {
// Stand-ins never own their menu: Detach before they go.
struct StandIn : CMenu {
    // Runs before ~CMenu, whose DestroyMenu then finds a null handle and leaves the menu alone.
    ~StandIn() override { Detach(); }
};
} // namespace

CMenu* CMenu::FromHandle(HMENU menu) {
    if (menu == nullptr)
        return nullptr;
    static std::mutex mutex;
    // Allocated and not deleted, so returned pointers stay valid during static destruction. The
    // same handle gives the same object each time.
    static auto* standIns = new std::map<HMENU, std::unique_ptr<StandIn>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = (*standIns)[menu];
    if (!slot) {
        slot = std::make_unique<StandIn>();
        slot->m_hMenu = menu;
    }
    return slot.get();
}

BOOL CMenu::LoadMenu(UINT id) {
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(id)));
    return Attach(menu);
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
    // The first call only measures, without the terminator: "Open" gives 4, so the second call is
    // told 5.
    int n = ::GetMenuStringA(m_hMenu, id, nullptr, 0, flags);
    char* p = text.GetBufferSetLength(n);
    ::GetMenuStringA(m_hMenu, id, p, n + 1, flags);
    text.ReleaseBuffer(n);
    return n;
}
