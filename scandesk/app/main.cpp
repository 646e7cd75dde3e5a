// The scandesk program: its one application object and the class library's start.

#include <cstdio>
#include <cstdlib>

#include "platform/windows.h"
#include "platform/mfc/CWinApp.h"
#include "platform/ui/ScriptedSession.h"
#include "platform/ui/SessionEnd.h"
#include "scandesk/app/CScanApp.h"

namespace {
CScanApp theApp;

// A scripted session plays the person at the screen; the program has done its work only when
// every step ran. Whatever way the program was left, a session that gave up or did not reach its
// end is a failure of the run, so that the caller sees it in the status.
int sessionStatus(int code) {
    const char* session = std::getenv("SD_SCRIPTED_SESSION");
    if (session == nullptr || *session == '\0' || code != 0)
        return code;
    if (sdui::ScriptedSession::failed())
        return 1;
    if (!sdui::ScriptedSession::finished()) {
        std::fprintf(stderr, "scripted session %s: the program ended before the session's last step\n",
                     session);
        return 1;
    }
    return 0;
}
} // namespace

int main() {
    const int code = AfxWinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
    // A session ended from outside (a signal, the display gone) ends with a status that says so.
    return sessionStatus(sdui::SessionEnd::exitStatus(code));
}
