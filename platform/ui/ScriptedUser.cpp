/*
 * Plays a person at the keyboard and mouse by sending windows the messages such input would
 * produce, and keeps a queue of what to do later. Immediate actions check their target first, then
 * send synchronously, so the handlers have run by the time the call returns; pressKey alone posts
 * instead. Queued answers and steps live in one process-wide state behind a mutex, and runIdleStep
 * takes them first in, first out when a loop has nothing to do. A handler may pump messages and so
 * re-enter runIdleStep while a step is running, which is why each running step leaves a snapshot
 * of the screen.
 */
#include "platform/ui/ScriptedUser.h"

#include "platform/ui/Desktop_internal.h"
#include "platform/ui/Mnemonics_internal.h"
#include "platform/ui/ScriptedSession.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "platform/base/CodePage.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace sdui {

// The buffer has one byte more than the text because GetWindowTextA also writes a terminating
// null; the resize drops it again. For "Open" that is n = 4, a buffer of 5 and a result of 4
// characters.
std::string windowText(HWND hwnd) {
    const int n = GetWindowTextLengthA(hwnd);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(hwnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(n));
    return s;
}

namespace {

constexpr int kDefaultStallMs = 5000;

// One entry of the step queue. An empty caption lets the step run with whatever dialog is
// innermost, or null; the default limit is never passed, so such a step waits as long as an
// earlier one holds it back.
struct Step {
    std::function<void(HWND)> action;
    std::string caption;
    std::chrono::steady_clock::time_point limit = std::chrono::steady_clock::time_point::max();
};

// The mutex guards every other field and is not recursive: release it before sending a message or
// calling another method that locks it, or a handler that records a transcript entry would
// deadlock.
struct State {
    std::mutex mutex;
    std::deque<int> answers;
    std::deque<FileDialogAnswer> fileAnswers;
    std::deque<Step> steps;
    std::vector<TranscriptEntry> transcript;
    int stallMs = kDefaultStallMs;
};

// The object is allocated once and never deleted, so it remains usable by code that runs while
// static objects are being destroyed.
State& state() {
    static State* s = new State();
    return *s;
}

// The windows on the screen when each step still at work began, innermost last. A step whose
// work pumps messages (a click that starts a scan) lets the next steps look at the screen; a
// person acts on what they see, so the next step waits for the click's work to return, unless a
// window came up meanwhile (a message box, a progress window with its Cancel) for it to act on.
std::vector<std::vector<HWND>>& stepsAtWork() {
    // The queue of steps is shared by all threads, but this nesting is per thread: a step at work
    // on one thread does not hold back a step taken on another.
    static thread_local std::vector<std::vector<HWND>> frames;
    return frames;
}

// Child windows are left out, so a control that appears inside an existing window does not count
// as something new on the screen.
std::vector<HWND> windowsShown() {
    std::vector<HWND> shown;
    for (const std::shared_ptr<Window>& w : WindowSystem::get().all()) {
        if ((w->style & WS_CHILD) == 0 && IsWindowVisible(w->hwnd))
            shown.push_back(w->hwnd);
    }
    return shown;
}

// Compares only with the innermost step's snapshot, which must exist: callers check that
// stepsAtWork() is not empty. A window that was hidden when the step began and has since been
// shown counts as new; one that has closed does not matter.
bool windowCameUpDuringTheStepAtWork() {
    const std::vector<HWND>& before = stepsAtWork().back();
    for (HWND hwnd : windowsShown()) {
        if (std::find(before.begin(), before.end(), hwnd) == before.end())
            return true;
    }
    return false;
}

// Ties a snapshot to a scope, so that it is popped even when the step's action throws. Copying is
// barred because a copy would pop a frame it never pushed.
struct StepAtWork {
    StepAtWork() { stepsAtWork().push_back(windowsShown()); }
    ~StepAtWork() { stepsAtWork().pop_back(); }
    StepAtWork(const StepAtWork&) = delete;
    StepAtWork& operator=(const StepAtWork&) = delete;
};

// The common gate of the actions on controls. Menu commands and the close box use looser checks of
// their own, since they do not ask for visibility.
bool usable(HWND hwnd) {
    return acceptsInput(hwnd) && IsWindowVisible(hwnd);
}

// Window class names are case-insensitive, so the name is folded to lower case (ASCII letters
// only) and callers must compare with lower-case literals: "SysTabControl32" becomes
// "systabcontrol32". Names over 63 characters are cut by the buffer.
std::string classOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    std::string s(name);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Code points of a UTF-8 text; bytes that start no valid sequence pass as themselves.
std::vector<uint32_t> codePoints(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const SdUtf8Char c = SdDecodeUtf8(text, i);
        out.push_back(c.codePoint);
        i += c.length;
    }
    // The decoded length moves the loop on, so "é" (bytes C3 A9) advances i by 2 and yields the
    // single value 0xE9.
    return out;
}

} // namespace

// The messages are sent, so a modal dialog opened by the handler runs its whole loop inside this
// call; answers and steps for it must be queued beforehand. True means the click was delivered,
// and the control may be gone by then, so callers that go on using it test IsWindow again.
bool ScriptedUser::click(HWND control) {
    if (!usable(control))
        return false;
    std::string cls = classOf(control);
    if (cls == "button") {
        SendMessageA(control, BM_CLICK, 0, 0);
    } else {
        SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(control, WM_LBUTTONUP, 0, 0);
    }
    return true;
}

HWND ScriptedUser::windowAt(HWND top, POINT screen) {
    return IsWindow(top) ? inputWindowAt(top, screen) : nullptr;
}

bool ScriptedUser::clickAt(HWND top, POINT screen) {
    HWND target = windowAt(top, screen);
    if (target == nullptr || !usable(target))
        return false;
    POINT client = screen;
    ScreenToClient(target, &client);
    const LPARAM at = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
    // The pointer is placed before the press so that a handler calling GetCursorPos sees the
    // clicked point.
    SetCursorPos(screen.x, screen.y);
    SendMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The press may have taken the capture (a drag) or closed the window.
    HWND up = GetCapture() != nullptr ? GetCapture() : target;
    // Client coordinates are worked out afresh from the screen point, because the window holding
    // the capture can have another origin than the one pressed. With origins (100,50) and (80,50),
    // the screen point (110,60) is (10,10) in the first and (30,10) in the second.
    if (IsWindow(up)) {
        POINT c = screen;
        ScreenToClient(up, &c);
        SendMessageA(up, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
    }
    return true;
}

bool ScriptedUser::clickItem(HWND dialog, int id) {
    return click(GetDlgItem(dialog, id));
}

bool ScriptedUser::moveMouse(HWND window, POINT client, UINT buttons) {
    if (!usable(window))
        return false;
    POINT screen = client;
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The WM_SETCURSOR handler may destroy the window, hence the second look before the move is
    // sent.
    if (IsWindow(window))
        SendMessageA(window, WM_MOUSEMOVE, buttons, MAKELPARAM(client.x, client.y));
    return true;
}

bool ScriptedUser::scroll(HWND window, int bar, UINT code, int thumb) {
    if (!usable(window) || (bar != SB_HORZ && bar != SB_VERT) || !SdIsScrollBarEnabled(window, bar) ||
        code > SB_BOTTOM)
        return false;
    const UINT message = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    // The scroll message has room for only 16 bits of the position, so the full value is stored as
    // the bar's track position before sending. A thumb at 70000 goes out as 4464 in the message,
    // while a handler that reads the track position gets 70000.
    auto setTrack = [window, bar](int pos) {
        std::lock_guard<std::recursive_mutex> lock(ws().mutex());
        if (auto w = ws().find(window))
            w->scroll[bar].trackPos = pos;
    };
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        // The thumb goes along the trough only: it stops at the range's ends.
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        GetScrollInfo(window, bar, &info);
        // The inner max keeps the upper bound from falling below nMin, which std::clamp requires;
        // when the last position lies below nMin, the thumb is held at nMin.
        const long long last = lastScrollPos(info.nMax, info.nPage);
        thumb =
            static_cast<int>(std::clamp<long long>(thumb, info.nMin, std::max<long long>(info.nMin, last)));
        setTrack(thumb);
        const WPARAM packed = MAKEWPARAM(0, static_cast<WORD>(thumb & 0xFFFF));
        SendMessageA(window, message, packed | SB_THUMBTRACK, 0);
        if (IsWindow(window))
            SendMessageA(window, message, packed | SB_THUMBPOSITION, 0);
    } else {
        SendMessageA(window, message, code, 0);
    }
    if (IsWindow(window))
        SendMessageA(window, message, SB_ENDSCROLL, 0);
    return true;
}

// The state is read back after each click rather than assumed, since with the non-automatic styles
// the parent decides what a click does. A three-state box goes unchecked, checked, indeterminate,
// so going from checked to unchecked takes both clicks. When the box already shows the wanted
// state, no click and no notification is sent.
bool ScriptedUser::check(HWND box, bool checked) {
    if (!usable(box) || classOf(box) != "button")
        return false;
    const DWORD kind = static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE)) & BS_TYPEMASK;
    if (kind != BS_CHECKBOX && kind != BS_AUTOCHECKBOX && kind != BS_3STATE && kind != BS_AUTO3STATE)
        return false;
    const UINT wanted = checked ? BST_CHECKED : BST_UNCHECKED;
    // A three-state box may need two clicks to come round.
    for (int i = 0; i < 2 && SendMessageA(box, BM_GETCHECK, 0, 0) != static_cast<LRESULT>(wanted); ++i) {
        if (!click(box) || !IsWindow(box))
            return false;
    }
    return SendMessageA(box, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(wanted);
}

// Cuts at the first tab before the mnemonic is parsed: "&Open\tCtrl+O" becomes "Open". Without a
// tab, find gives npos and the whole text is kept.
std::string ScriptedUser::shownText(std::string_view text) {
    return sdui::parseMnemonic(std::string(text.substr(0, text.find('\t')))).text;
}

// A child is compared before its own descendants, and these before its next sibling, so the first
// match in that order wins when names repeat. A hidden child is skipped with everything inside it.
// A lone "#" is taken as text, not as an id.
HWND ScriptedUser::findControl(HWND root, std::string_view name) {
    const bool byId = name.size() > 1 && name[0] == '#';
    const int id = byId ? std::atoi(std::string(name.substr(1)).c_str()) : 0;
    for (HWND child = GetWindow(root, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        if (byId) {
            if (GetDlgCtrlID(child) == id)
                return child;
        } else {
            if (shownText(windowText(child)) == name)
                return child;
        }
        if (HWND inner = findControl(child, name))
            return inner;
    }
    return nullptr;
}

// Inserts at the caret or over the selection, so call selectAll first to replace the text. A
// handler may destroy the edit midway; the answer is then false though part of the text has been
// typed.
bool ScriptedUser::type(HWND edit, std::string_view text) {
    if (!usable(edit))
        return false;
    if (GetFocus() != edit)
        SetFocus(edit);
    for (uint32_t cp : codePoints(text)) {
        if (!IsWindow(edit))
            return false;
        SendMessageA(edit, WM_CHAR, cp, 1);
    }
    return true;
}

bool ScriptedUser::selectAll(HWND edit) {
    if (!usable(edit))
        return false;
    if (GetFocus() != edit)
        SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return true;
}

// Every kind checks the index against the control's own count before acting, so an index out of
// range changes nothing. Other window classes are refused.
bool ScriptedUser::choose(HWND control, int index) {
    if (!usable(control))
        return false;
    std::string cls = classOf(control);
    if (cls == "combobox") {
        if (index < 0 || index >= SendMessageA(control, CB_GETCOUNT, 0, 0))
            return false;
        // A click on the box drops its list (and gives the box the keyboard); the entry is then
        // taken from the list as the mouse and the keyboard take it: the list closes before the
        // parent hears of the new selection.
        if (!SendMessageA(control, CB_GETDROPPEDSTATE, 0, 0) &&
            (GetWindowLongA(control, GWL_STYLE) & 0x3) != CBS_SIMPLE) {
            SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            if (IsWindow(control))
                SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        }
        if (!IsWindow(control))
            return false;
        if (GetFocus() != control)
            SetFocus(control);
        chooseFromComboList(control, index);
        return true;
    }
    if (cls == "listbox") {
        if (index < 0 || index >= SendMessageA(control, LB_GETCOUNT, 0, 0))
            return false;
        // The entry scrolled into view, then clicked as the mouse does.
        const auto entryRect = [control, index] {
            RECT r{};
            SendMessageA(control, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
            return r;
        };
        RECT client{};
        GetClientRect(control, &client);
        RECT entry = entryRect();
        // An entry partly or wholly outside the client area would put the click point outside the
        // list. Scrolling moves the entry, so its rectangle has to be read again.
        if (entry.top < 0 || entry.bottom > client.bottom) {
            SendMessageA(control, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
            entry = entryRect();
        }
        POINT at{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
        ClientToScreen(control, &at);
        HWND top = GetAncestor(control, GA_ROOT);
        // The click goes through the root window's hit test, so a window lying over the entry can
        // receive it instead; reading the selection back shows whether the list really took it.
        return clickAt(top != nullptr ? top : control, at) &&
               SendMessageA(control, LB_GETCURSEL, 0, 0) == index;
    }
    if (cls == "systabcontrol32") {
        if (index < 0 || index >= SendMessageA(control, TCM_GETITEMCOUNT, 0, 0))
            return false;
        selectTabAsUser(control, index); // the parent may keep its page
        return true;
    }
    return false;
}

// Only turns the text into an index; the index overload then checks usability and acts. The
// searches start at -1, meaning from the first entry, and a failed search gives a negative index,
// which ends in false. With equal texts in a tab control the first one is chosen.
bool ScriptedUser::choose(HWND control, std::string_view text) {
    if (!IsWindow(control))
        return false;
    std::string cls = classOf(control);
    std::string key(text);
    LRESULT index = -1;
    if (cls == "combobox")
        index = SendMessageA(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(key.c_str()));
    if (cls == "listbox")
        index = SendMessageA(control, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(key.c_str()));
    if (cls == "systabcontrol32") {
        int n = static_cast<int>(SendMessageA(control, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n && index < 0; ++i) {
            char buffer[256] = {};
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = buffer;
            item.cchTextMax = sizeof buffer;
            SendMessageA(control, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            if (key == buffer)
                index = i;
        }
    }
    return index >= 0 && choose(control, static_cast<int>(index));
}

// Posts and returns at once: nothing has reacted to the key yet when this answers true. Modifiers
// are released in reverse order, so Ctrl+Shift+S is posted as Ctrl, Shift and S down, then S,
// Shift and Ctrl up.
bool ScriptedUser::pressKey(HWND target, UINT virtualKey, UINT modifiers) {
    if (target == nullptr)
        target = GetFocus();
    if (!usable(target))
        return false;
    std::vector<UINT> held;
    if (modifiers & FCONTROL)
        held.push_back(VK_CONTROL);
    if (modifiers & FSHIFT)
        held.push_back(VK_SHIFT);
    if (modifiers & FALT)
        held.push_back(VK_MENU);
    for (UINT key : held)
        PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, (modifiers & FALT) ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, 1);
    PostMessageA(target, (modifiers & FALT) ? WM_SYSKEYUP : WM_KEYUP, virtualKey,
                 static_cast<LPARAM>(0xC0000001u));
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        PostMessageA(target, WM_KEYUP, *it, static_cast<LPARAM>(0xC0000001u));
    return true;
}

// The menu bar has precedence: an item greyed there gives false even if the system menu has the
// same id. A window disabled by a modal dialog is refused, as its menu is out of reach for a
// person too.
bool ScriptedUser::chooseMenuCommand(HWND window, UINT id) {
    if (!IsWindow(window) || !IsWindowEnabled(window))
        return false;
    const UINT unusable = MF_GRAYED | MF_DISABLED;
    HMENU bar = GetMenu(window);
    UINT state = bar != nullptr ? GetMenuState(bar, id, MF_BYCOMMAND) : static_cast<UINT>(-1);
    // A missing item is reported as all bits set, so this must be tested before the greyed bits,
    // which would otherwise appear set as well.
    if (state != static_cast<UINT>(-1)) {
        if (state & unusable)
            return false;
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        return true;
    }
    HMENU system = GetSystemMenu(window, FALSE);
    state = system != nullptr ? GetMenuState(system, id, MF_BYCOMMAND) : static_cast<UINT>(-1);
    if (state == static_cast<UINT>(-1) || (state & unusable))
        return false;
    SendMessageA(window, WM_SYSCOMMAND, id, 0);
    return true;
}

// True says that the step was tried, not that the position changed.
bool ScriptedUser::spin(HWND upDown, int delta) {
    if (!usable(upDown))
        return false;
    // As the arrows step it, in one step of `delta`; the parent may refuse it.
    stepUpDown(upDown, delta);
    endUpDownSteps(upDown);
    return true;
}

bool ScriptedUser::resize(HWND window, int width, int height) {
    if (!usable(window))
        return false;
    // The bounds are filled in before asking, because a handler usually changes only the fields it
    // cares about and the rest must hold sensible values.
    MINMAXINFO info{};
    info.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    info.ptMinTrackSize = POINT{112, 27};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // If the window answers a maximum below its minimum, the minimum wins: with 300 and 200 the
    // range becomes 300 to 300, and std::clamp keeps its bounds in order.
    width =
        std::clamp<int>(width, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    height = std::clamp<int>(height, info.ptMinTrackSize.y,
                             std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
    return SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) !=
           FALSE;
}

// True means the request was delivered; the window may ask a question or stay open. A question
// asked in a message box is answered inside this call, so its answer has to be queued first.
bool ScriptedUser::closeWindow(HWND window) {
    if (!IsWindow(window))
        return false;
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

// Only the front answer is ever considered. With IDNO and then IDCANCEL queued, an OK/Cancel box
// does not reach IDCANCEL: it gets its default button and both answers stay queued.
void ScriptedUser::answerNextMessageBox(int answer) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().answers.push_back(answer);
}

// Takes no lock itself, since the overload it calls does and the mutex cannot be locked twice by
// one thread.
void ScriptedUser::answerNextFileDialog(std::string path, int filterIndex) {
    FileDialogAnswer a;
    a.path = std::move(path);
    a.filterIndex = filterIndex;
    answerNextFileDialog(std::move(a));
}

void ScriptedUser::answerNextFileDialog(FileDialogAnswer answer) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().fileAnswers.push_back(std::move(answer));
}

void ScriptedUser::cancelNextFileDialog() {
    std::lock_guard<std::mutex> lock(state().mutex);
    FileDialogAnswer a;
    a.cancel = true;
    state().fileAnswers.push_back(std::move(a));
}

// Hands out each answer once, in the order queued; `out` is left as it was when there is none.
bool ScriptedUser::takeFileDialogAnswer(FileDialogAnswer& out) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().fileAnswers.empty())
        return false;
    out = std::move(state().fileAnswers.front());
    state().fileAnswers.pop_front();
    return true;
}

void ScriptedUser::setAnswer(size_t index, INT_PTR answer, const std::string& text) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (index < state().transcript.size()) {
        state().transcript[index].answer = answer;
        state().transcript[index].text = text;
    }
}

void ScriptedUser::whenIdle(std::function<void(HWND)> step, std::string caption) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().steps.push_back(Step{std::move(step), std::move(caption)});
}

void ScriptedUser::whenIdleBy(std::chrono::steady_clock::time_point limit, std::function<void(HWND)> step) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().steps.push_back(Step{std::move(step), {}, limit});
}

std::vector<TranscriptEntry> ScriptedUser::transcript() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().transcript;
}

// Snapshots of steps at work are not touched: each belongs to a running StepAtWork, which still
// has to pop it when a step itself calls this.
void ScriptedUser::reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().answers.clear();
    state().fileAnswers.clear();
    state().steps.clear();
    state().transcript.clear();
    state().stallMs = kDefaultStallMs;
    // A new session starts with no input taken yet, as a program does.
    sdui::forgetLastInput();
}

// Zero or a negative time restores the default of 5000 ms.
void ScriptedUser::setStallTimeoutMs(int ms) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().stallMs = ms > 0 ? ms : kDefaultStallMs;
}

int ScriptedUser::stallTimeoutMs() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().stallMs;
}

// Entries are only appended until reset() clears them, so the index keeps naming this entry while
// its dialog is open and the answer is still to come.
size_t ScriptedUser::record(const TranscriptEntry& entry) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().transcript.push_back(entry);
    return state().transcript.size() - 1;
}

void ScriptedUser::setAnswer(size_t index, INT_PTR answer) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (index < state().transcript.size())
        state().transcript[index].answer = answer;
}

// The session is started first so that its steps are already queued when this same call looks for
// one. Message boxes are dealt with before the steps, so a step is never handed a message box as
// the innermost dialog; false tells the caller that nothing was done.
bool ScriptedUser::runIdleStep() {
    ScriptedSession::startFromEnvironment();
    std::shared_ptr<ThreadQueue> q = WindowSystem::get().currentQueue();
    ModalLoop top = q->modalLoops.empty() ? ModalLoop{} : q->modalLoops.back();
    if (top.dialog != nullptr && top.messageBox) {
        // The next queued answer, when this box offers that button; else the default button, and
        // the answer waits for a box that offers it.
        int answer = 0;
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            if (!state().answers.empty() && GetDlgItem(top.dialog, state().answers.front()) != nullptr) {
                answer = state().answers.front();
                state().answers.pop_front();
            }
        }
        if (answer == 0 && personAtScreen())
            return false;
        // DM_GETDEFID returns the button's id in the low word and a flag in the high word, so only
        // the low word may be used as the answer.
        if (answer == 0)
            answer = LOWORD(static_cast<DWORD_PTR>(SendMessageA(top.dialog, DM_GETDEFID, 0, 0)));
        SendMessageA(top.dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(answer), BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(top.dialog, answer)));
        return true;
    }
    // The windows are asked with the lock released: their handlers may note things in the transcript.
    std::string caption;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Only the front step is looked at: while its window is missing, the later ones wait too,
        // which keeps the script in order.
        if (state().steps.empty())
            return false;
        caption = state().steps.front().caption;
    }
    HWND target = top.dialog;
    if (!caption.empty() && (top.dialog == nullptr || windowText(top.dialog) != caption)) {
        // Not the modal dialog: a modeless window of that caption (a progress dialog) will do.
        HWND window = findLocalWindow(nullptr, caption.c_str());
        if (window == nullptr || !IsWindowVisible(window))
            return false;
        target = window;
    }
    // Say a click starts a scan with only the main window shown. While the scan pumps messages,
    // the next step is held; once a progress window appears it is no longer held and can press
    // Cancel there.
    const bool held = !stepsAtWork().empty() && !windowCameUpDuringTheStepAtWork();
    Step step;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The queue was unlocked while the windows were asked, and a handler may have emptied it,
        // so it is checked again before front() is used.
        if (state().steps.empty())
            return false;
        if (held && std::chrono::steady_clock::now() <= state().steps.front().limit)
            return false;
        step = std::move(state().steps.front());
        // The step leaves the queue before it runs; an action that pumps messages would otherwise
        // find itself at the front and start again.
        state().steps.pop_front();
    }
    // The snapshot must come before the action, so that windows opened by the action count as new,
    // and must last until it returns.
    const StepAtWork atWork;
    step.action(target);
    return true;
}

// Notes the stall before ending the loop, so that the entry is in the transcript when the waiting
// caller resumes. Only the innermost dialog is ended; an outer one that stays idle needs a stall
// of its own.
void ScriptedUser::reportStall() {
    if (personAtScreen())
        return;
    std::shared_ptr<ThreadQueue> q = WindowSystem::get().currentQueue();
    TranscriptEntry entry;
    entry.kind = TranscriptEntry::Kind::Stall;
    if (!q->modalLoops.empty()) {
        HWND dialog = q->modalLoops.back().dialog;
        entry.caption = windowText(dialog);
        entry.answer = IDCANCEL;
        record(entry);
        EndDialog(dialog, IDCANCEL);
    } else {
        record(entry);
        PostQuitMessage(0);
    }
}

void ScriptedUser::windowDestroyed(HWND) {}

// True as long as anything is queued, even if the front step's window is not there yet.
bool ScriptedUser::stepWaiting() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return !state().steps.empty();
}

// Locks the state, so it must be called with the mutex released. Anything left in any of the three
// queues makes it false, even an answer that fits nothing now shown.
bool ScriptedUser::personAtScreen() {
    if (!personSees())
        return false;
    const char* session = std::getenv("SD_SCRIPTED_SESSION");
    if (session != nullptr && *session != '\0')
        return false;
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().answers.empty() && state().fileAnswers.empty() && state().steps.empty();
}

} // namespace sdui
