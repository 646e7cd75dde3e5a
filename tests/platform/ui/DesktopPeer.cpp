// Another program of the desktop, for the tests of finding windows across processes.
//   platform_ui_desktop_peer <title>...
// makes a top-level window of class "DesktopPeer" for each title (the last one made is the active
// one), prints "up", then "active <title>" whenever one of them becomes active and "visible <title>"
// or "hidden <title>" when one is shown or hidden; it ends when its standard input ends.

#include "platform/ui/ui.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void say(HWND hwnd, const char* what) {
    char title[256] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    std::printf("%s %s\n", what, title);
    std::fflush(stdout);
}

LRESULT CALLBACK peerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE)
        say(hwnd, "active");
    if (msg == WM_SHOWWINDOW)
        say(hwnd, wParam ? "visible" : "hidden");
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = peerProc;
    wc.lpszClassName = "DesktopPeer";
    RegisterClassA(&wc);
    for (int i = 1; i < argc; ++i) {
        if (CreateWindowExA(0, "DesktopPeer", argv[i], WS_POPUP | WS_CAPTION | WS_VISIBLE, 10 * i, 10 * i,
                            200, 100, nullptr, nullptr, nullptr, nullptr) == nullptr)
            return 2;
    }
    std::printf("up\n");
    std::fflush(stdout);
    // Ends with its input: the test closes it.
    std::thread([] {
        char buffer[64];
        while (read(0, buffer, sizeof buffer) > 0) {
        }
        std::_Exit(0);
    }).detach();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
