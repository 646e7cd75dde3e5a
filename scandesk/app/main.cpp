// The scandesk program: its one application object and the class library's start.

#include "platform/windows.h"
#include "platform/mfc/CWinApp.h"
#include "scandesk/app/CScanApp.h"

namespace {
CScanApp theApp;
} // namespace

int main() {
    return AfxWinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
}
