#pragma once
// The state of the headless window system, shared by the files of platform/ui.
//
// One process-wide table maps 32-bit window handles to Window records; a recursive mutex guards
// the table and every record. Window procedures are always called with the mutex released, so
// a handler may create, destroy and send to windows freely. Each thread that owns windows or
// calls the message functions has a ThreadQueue: posted messages, messages sent from other
// threads, timers, the quit flag and the stack of its modal loops.

#include "platform/ui/UiConstants.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sdui {

struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    int windowExtraBytes = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

/// One list entry of a combo box, list box or tab control.
struct ListItem {
    std::string text;
    LPARAM data = 0;
    bool operator==(const ListItem&) const = default;
};

/// One item of a tree view; `parent` 0 is the invisible root.
struct TreeNode {
    uintptr_t parent = 0;
    std::vector<uintptr_t> children;
    std::string text;
    LPARAM data = 0;
    UINT state = 0; // TVIS_EXPANDED, TVIS_BOLD; selection and drop highlight are kept below
    int image = 0;
    int selectedImage = 0;
    bool operator==(const TreeNode&) const = default;
};

/// The items of a tree view by handle, the caret, the drop target and the first row shown.
struct TreeState {
    std::map<uintptr_t, TreeNode> nodes;
    std::vector<uintptr_t> roots;
    uintptr_t nextHandle = 1;
    uintptr_t caret = 0;
    uintptr_t drop = 0;
    size_t top = 0;
    int indent = 19;
    bool redraw = true;
    bool operator==(const TreeState&) const = default;
};

/// What the built-in controls keep beside the window's own text; each control uses its part.
/// Every field counts in what the window shows (see ShownState), but for the layout cache.
struct ControlState {
    // buttons
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;
    HANDLE image = nullptr;
    // edits: the selection runs from the anchor (selStart) to the caret (selEnd), either way round
    int selStart = 0;
    int selEnd = 0;
    bool mouseSelecting = false; // the left button went down in the edit and is held
    int scrollX = 0;             // pixels of the text scrolled out at the left
    int firstLine = 0;           // multi-line edits: the first line shown
    int dragX = 0;               // the client x the pointer last reached while selecting
    size_t limit = 0x7FFFFFFE;
    char passwordChar = 0;
    bool modified = false;
    // single-line edits: a paste keeps every line of the text, not only its first (the file
    // dialog's name field, whose caller refuses a name with a line break rather than save a part)
    bool pasteWhole = false;
    // edits: the character boundaries of the text last laid out and their x from the text's start,
    // kept so that a key typed measures what it changed, not the whole text again (see editLayout)
    struct Measured {
        std::string text;
        HFONT font = nullptr;
        char passwordChar = 0;
        std::vector<int> bytes;
        std::vector<int> xs;
        // A cache of what the text is: it never makes a window look different.
        bool operator==(const Measured&) const { return true; }
    } measured;
    // edits: one level of undo, the text and selection as they were before the last change (a
    // run of typed characters is one change); undoing swaps them back, so that a second undo redoes
    struct Undo {
        bool can = false;
        std::string text;
        int selStart = 0;
        int selEnd = 0;
        int typingEnd = -1; // where the run of typed characters the undo takes back ends
        // What the edit can take back: it never makes the edit look different.
        bool operator==(const Undo&) const { return true; }
    } undo;
    // combo boxes, list boxes, tabs
    std::vector<ListItem> items;
    int curSel = -1;
    bool droppedDown = false;
    int dropStartSel = -1; // the selection when the list was dropped, back on Escape
    int topIndex = 0;      // list boxes: the first entry shown
    bool vertBar = false;  // list boxes: made with WS_VSCROLL, so the bar comes whenever entries overflow
    // up-down and progress controls
    int rangeLow = 0;
    int rangeHigh = 100;
    int pos = 0;
    int step = 10;
    HWND buddy = nullptr;
    int upDownHeld = 0;    // up-down: the arrow the left button went down on, +1 up, -1 down
    int upDownPressed = 0; // up-down: the arrow that shows pressed (the held one, under the pointer)
    // tree views
    TreeState tree;
    bool operator==(const ControlState&) const = default;
};

/// A standard scroll bar of a window (horizontal or vertical).
struct ScrollBarState {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool visible = false; // shown beside the client area, which it takes room from
    bool enabled = true;
    bool operator==(const ScrollBarState&) const = default;
};

/// The last position a bar's thumb reaches: max - page + 1, or max for a page of 0 or 1.
inline long long lastScrollPos(int max, UINT page) {
    return page > 1 ? static_cast<long long>(max) - page + 1 : max;
}

/// Where the parts of a scroll bar lie along it, in pixels from its start: an arrow button at
/// each end (`arrow` long), the track between them, and the thumb in the track (thumbLength 0:
/// no thumb, as on a disabled bar or one too short for it).
struct ScrollBarParts {
    int length = 0;
    int arrow = 0;
    int thumbStart = 0;
    int thumbLength = 0;
};
/// Lays out a bar `length` pixels long whose arrows are `arrowMetric` long (less when the bar is
/// shorter than two of them): the thumb is as long as the page's share of the range, at least
/// kMinScrollThumb, and its place in the track follows the position from min to the last position.
ScrollBarParts scrollBarParts(const ScrollBarState& bar, bool enabled, int length, int arrowMetric);
/// The first line a window of lines shows after a WM_VSCROLL request `code`: a line or a page
/// (`page` lines) up or down, the thumb's `trackPos`, the top, or the bottom (`count`, for the
/// caller to bring within its range); other codes leave `first` as it is.
int scrolledFirstLine(int first, UINT code, int page, int count, int trackPos);
constexpr int kMinScrollThumb = 8;

/// Works a scroll bar with the left button held, from the press at `screen` until the release:
/// an arrow steps a line (SB_LINEUP/DOWN) and the track beside the thumb a page, again and again
/// while the button stays down over it; the thumb follows the pointer (SB_THUMBTRACK) and is set
/// where it is let go (SB_THUMBPOSITION); SB_ENDSCROLL ends every request. `bar` is SB_HORZ or
/// SB_VERT of the window, or SB_CTL of a scroll-bar control (whose parent hears the requests).
/// Runs a message loop of its own with the capture on `hwnd`.
void trackScrollBar(HWND hwnd, int bar, POINT screen);

/// The window procedure of the scroll-bar control ("ScrollBar").
LRESULT scrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

/// A window's place, compared as a whole.
struct ShownPlace {
    LONG left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ShownPlace&) const = default;
};

/// Where a child window stands in its parent and whether it shows: what the parent's picture
/// shows where a child left.
struct ShownChildPlace {
    ShownPlace rect;
    bool visible = false;
    bool operator==(const ShownChildPlace&) const = default;
};

/// A title of a window's menu bar as it is drawn: its text and its state (MF_GRAYED,
/// MF_CHECKED, MF_HILITE, …).
struct ShownMenuTitle {
    std::string text;
    UINT state = 0;
    bool operator==(const ShownMenuTitle&) const = default;
};

/// The colours a window's parent chooses for it where the window system draws the window itself
/// (a text static: the parent's answer to WM_CTLCOLORSTATIC), taken by asking the parent (see
/// askShownColours). The brush is kept as its colour: a parent that makes a new brush of the same
/// colour for every answer changes nothing that shows.
struct ShownColours {
    bool asked = false;  // the window is drawn in its parent's colours
    bool filled = false; // the parent's brush fills the background (not the hollow brush)
    COLORREF background = 0;
    COLORREF text = 0;
    bool operator==(const ShownColours&) const = default;
};

/// What a window's picture is drawn from (drawWindowPicture reads a window through it alone), read
/// under the window system's lock by shownState. The window is drawn again on a display whenever
/// this differs from what it was when the display last took the window's changes: a field added
/// here to be drawn counts at once, and a part of a control's state (ControlState) counts
/// whether it is drawn or not.
struct ShownState {
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    ShownPlace rect;
    std::string text;
    HFONT font = nullptr;
    HICON iconSmall = nullptr;
    HICON iconBig = nullptr;
    bool enabled = true;
    bool isDialog = false;
    bool subclassed = false; // a procedure of its own in place of its class's
    ControlState control;
    ScrollBarState scroll[3];
    std::vector<HWND> children;               // Z order, top first
    std::vector<ShownChildPlace> childPlaces; // the children's, in the same order
    HWND hwnd = nullptr;
    bool focused = false;   // the window has the keyboard focus
    bool caretOn = false;   // a focused edit's caret shows in its blink
    WORD uiState = 0;       // UISF_HIDEFOCUS, UISF_HIDEACCEL
    int openMenuTitle = -1; // the menu bar's title drawn pressed
    bool openMenuByKeyboard = false;
    bool altHeld = false;                // a menu bar underlines its mnemonics while Alt is held
    std::vector<ShownMenuTitle> menuBar; // the titles of a top-level window's menu bar, left to right
    ShownColours colours;                // asked of the parent outside the lock (askShownColours)
    bool operator==(const ShownState&) const = default;
};

struct Window {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    RECT rect{}; // child: in the parent's client coordinates; other windows: screen coordinates
    HWND parent = nullptr;
    HWND owner = nullptr;
    UINT_PTR id = 0;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::map<int, LONG_PTR> extra; // dialog slots (DWLP_*) and class extra bytes by offset
    std::vector<HWND> children;    // in Z order, top first
    HFONT font = nullptr;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    ScrollBarState scroll[3]; // SB_HORZ, SB_VERT, and SB_CTL: a scroll-bar control's own
    bool destroying = false;
    bool needsPaint = false;
    /// What the window shows changed since the display last drew it (see markChanged).
    bool shownChanged = false;
    /// The state the window is drawn from, as the display last took it.
    ShownState lastShown;
    /// Counts the changes the display took of that state, but for its caret's blinks.
    uint64_t shownRevision = 0;
    /// The title of the menu bar whose menu is open, drawn pressed; -1 for none.
    int openMenuTitle = -1;
    /// The open menu came from the keyboard: the bar keeps underlining its mnemonics until it closes.
    bool openMenuByKeyboard = false;
    HWND savedFocus = nullptr;      // top-level windows: the window inside that last had the focus
    HWND lastActivePopup = nullptr; // windows that own others: the one of theirs active last
    WORD uiState = 0;               // UISF_HIDEFOCUS, UISF_HIDEACCEL: a child starts with its parent's
    // dialogs
    bool isDialog = false;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    int defaultId = IDOK;
    // modal loops: the depth of the loop this window runs on its thread (1 the outermost), 0 for none
    int modalDepth = 0;
    bool modalMessageBox = false; // the loop is a message box's
    ControlState control;
};

/// A message sent to a window of another thread, waiting for that thread to handle it.
struct CrossThreadSend {
    MSG msg{};
    LRESULT result = 0;
    bool done = false;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapseMs = 0;
    ULONGLONG dueMs = 0;
    TIMERPROC proc = nullptr;
};

struct Hook {
    uintptr_t handle = 0;
    int kind = 0;
    HOOKPROC proc = nullptr;
};

/// A modal loop running on a thread: a dialog box or a message box.
struct ModalLoop {
    HWND dialog = nullptr;
    bool messageBox = false;
    UINT messageBoxFlags = 0;
};

struct ThreadQueue {
    DWORD threadId = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<CrossThreadSend>> incoming;
    bool quitPosted = false;
    int quitCode = 0;
    // Threads of this queue inside MsgWaitForMultipleObjects: a post must wake their wait too.
    std::atomic<int> objectWaiters{0};
    // The fields below are touched only by the owning thread.
    std::vector<Timer> timers;
    std::vector<ModalLoop> modalLoops;
    DWORD lastMessageTime = 0;
    std::vector<Hook> hooks; // WH_CBT and WH_MSGFILTER hooks, newest first
    uint64_t taken = 0;      // messages taken from the queue and sends handled, ever
};

class WindowSystem {
public:
    static WindowSystem& get();

    std::recursive_mutex& mutex() { return mutex_; }

    /// The record of a live window, or null. Callers hold mutex() while they use it.
    std::shared_ptr<Window> find(HWND hwnd);
    /// Allocates a handle and enters the record in the table.
    HWND add(std::shared_ptr<Window> window);
    /// Removes the record; its handle is never given out again.
    void remove(HWND hwnd);
    /// Every live window, in creation order.
    std::vector<std::shared_ptr<Window>> all();

    std::shared_ptr<WindowClass> findClass(const std::string& name);
    bool addClass(std::shared_ptr<WindowClass> windowClass);
    bool removeClass(const std::string& name);

    /// The queue of the calling thread, created on first use.
    std::shared_ptr<ThreadQueue> currentQueue();
    /// The queue of a thread, or null when it has none.
    std::shared_ptr<ThreadQueue> queueOf(DWORD threadId);

    UINT registerMessage(const std::string& name);

    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND active = nullptr;
    /// The windows made top-level, topmost first (see topLevelOrder for the live ones).
    std::vector<HWND> zOrder;

private:
    WindowSystem();
    std::recursive_mutex mutex_;
    std::map<uintptr_t, std::shared_ptr<Window>> windows_;
    uintptr_t nextHandle_ = 0x10010;
    std::map<std::string, std::shared_ptr<WindowClass>> classes_; // by upper-case name
    std::mutex queuesMutex_;
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues_;
    std::map<std::string, UINT> registeredMessages_; // by upper-case name
    UINT nextRegisteredMessage_ = 0xC000;
};

/// A window the program changed in a way the system's own controls show at once, without waiting
/// for the program's message loop: a progress bar's position or a window's text (`asked` false),
/// a repaint the program asked for with UpdateWindow (`asked` true), or a top-level window hidden or
/// destroyed (`asked` false; the handle may name no window any more). Where windows are shown on
/// a display, whoever shows them (the presenter) is told through the hook it sets, and brings the
/// window's top-level window onto the display; without a hook nothing happens. The hook runs on
/// the thread that changed the window.
using ShownAtOnceHook = void (*)(HWND hwnd, bool asked);
void setShownAtOnceHook(ShownAtOnceHook hook);
void showAtOnce(HWND hwnd, bool asked);

/// What a window shows changed: its text, place, state or a part the program invalidated.
/// Whoever shows the windows on a display (the presenter) draws again only the windows so
/// marked; the mark stays until it takes it (takeShownChanges). `invalidate` asks the window to
/// paint too (WM_PAINT), as InvalidateRect does. Callers hold the window system's mutex.
void markChanged(Window& w, bool invalidate);
/// Marks the window by its handle (taking the mutex); nothing for a window that is gone.
void markChanged(HWND hwnd, bool invalidate);
/// What the window is drawn from now (see ShownState), all but the colours its parent chooses;
/// the caller holds the window system's mutex.
ShownState shownState(const Window& w);
/// The same, read into `out`, which keeps the room of its strings and lists.
void readShownState(const Window& w, ShownState* out);
/// Whether the window system draws the window in colours its parent chooses (a text static).
bool drawnInParentColours(const ShownState& s);
/// Asks the parent of the window `s` describes for the colours it is drawn in (s->colours), when
/// it is drawn in them. The parent's procedure answers, so the caller must not hold the window
/// system's mutex. With `otherThreads` false a parent of another thread is not asked (its answer
/// would wait for that thread's loop): false is returned and s->colours is left as it was. The
/// parent answers on `scratch`, a memory device context, or on one made for the question.
bool askShownColours(ShownState* s, bool otherThreads, HDC scratch = nullptr);
/// The windows of the tree under `root` (the root included) that changed since the last call:
/// marked (the marks cleared), or drawn from state that is not what it was then (a text, a
/// check, a selection, the focus, an edit's caret as it blinks, a menu bar's title, the colours
/// a parent of the calling thread chooses). The parents are asked for their colours, so the
/// caller must not hold the window system's mutex while windows of other threads are in the tree. A window
/// comes before the windows inside it. Empty when nothing in the tree changed.
std::vector<HWND> takeShownChanges(HWND root);
/// What changed in a window since the last look at it.
enum class ShownChange {
    None,
    CaretBlink, // its caret's phase alone
    Other,
};
/// The same look at one window alone, not the windows inside it: what changed since the last look
/// (which this takes). Its parent is not asked for colours: for windows not drawn in them (an
/// edit), whose caret's blink is drawn between two looks at the whole window.
ShownChange takeShownChange(HWND hwnd);
/// How many changes of the window the looks took, but for its caret's blinks: unchanged, the
/// window shows what it showed but for its caret. 0 for a window that is gone.
uint64_t shownRevision(HWND hwnd);
/// How many messages the calling thread has taken from its queue (posted ones but the bare
/// wake-ups, WM_NULL to no window; timers) and how many sends of other threads it has handled,
/// since it began: unchanged, the thread did nothing that a message asked for.
uint64_t messagesTaken();

/// What the message loops do when the thread has nothing else to do: whoever shows the windows
/// on a display (the presenter) takes the person's input and redraws there. The program's start-up
/// hands the presenter's hook in (Presenter::handIn); without one nothing happens.
using IdleHook = void (*)();
void setIdleHook(IdleHook hook);
void runIdleHook();
/// The longest a wait of a message loop goes without running the idle hook (the display's input).
constexpr ULONGLONG kDisplaySliceMs = 20;
/// How long an idle message loop may wait for a message before it runs the idle hook again: 20 ms
/// unless whoever shows the windows says otherwise through its hook (the presenter, once the
/// display's input wakes the loop on its own and nothing waits to be drawn).
using IdleWaitHook = ULONGLONG (*)();
void setIdleWaitHook(IdleWaitHook hook);
ULONGLONG idleWaitMs();

/// The screen and the work area (the screen without its panels) of the display the windows are
/// shown on, asked for through the hook the presenter hands in; false when there is no hook or
/// the hook knows no display (the window system then keeps its own screen).
using DisplayAreaHook = bool (*)(RECT* screen, RECT* workArea);
void setDisplayAreaHook(DisplayAreaHook hook);
bool displayArea(RECT* screen, RECT* workArea);

/// Whether a person sees the windows: the presenter says so once its real windows are up. Until
/// then (and always in the headless tests) an edit's caret does not blink and the scripted user
/// plays the person.
void setPersonSees(bool sees);
bool personSees();

/// Paints the window now when part of it is invalid (UpdateWindow without telling the display):
/// the message loop's own WM_PAINT and the pictures use it.
BOOL paintInvalid(HWND hwnd);

/// Registers the built-in control and dialog classes (called once by WindowSystem).
void registerSystemClasses(WindowSystem& system);

LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT comboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT listBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/// List boxes: the height of one entry in pixels; entry i shows at client y (i - top) × this.
constexpr int kListItemHeight = 15;
LRESULT upDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT progressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/// Steps an up-down control by `arrows` clicks of its up arrow (negative: its down arrow) as a
/// person does: from the number in its buddy (UDS_SETBUDDYINT), asking the parent (UDN_DELTAPOS,
/// a non-zero answer refuses), then the position (kept in range, or wrapped with UDS_WRAP), the
/// buddy's text and WM_VSCROLL/WM_HSCROLL SB_THUMBPOSITION to the parent. False when refused.
bool stepUpDown(HWND upDown, int arrows);
/// Tells the up-down control's parent that its steps are over (SB_ENDSCROLL), as letting go of an
/// arrow does.
void endUpDownSteps(HWND upDown);
/// The up-down control whose buddy `buddy` is (among its siblings), or null.
HWND upDownOfBuddy(HWND buddy);
/// Up and Down in the buddy of an up-down control with UDS_ARROWKEYS step it; false for other
/// keys and other windows.
bool buddyArrowKey(HWND buddy, UINT key);
LRESULT tabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/// Selects tab `index` as a person does: TCN_SELCHANGING (a non-zero answer keeps the tab), the
/// selection, TCN_SELCHANGE. True when the tab is selected afterwards.
bool selectTabAsUser(HWND tab, int index);
/// A choice taken from the dropped list of a combo box: the selection, the list closed
/// (CBN_CLOSEUP, CBN_SELENDOK), then CBN_SELCHANGE when the selection changed.
void chooseFromComboList(HWND combo, int index);
/// The window a person's mouse reaches at a screen point inside `top`: the deepest visible,
/// enabled child, siblings tried in Z order (topmost first); a child answering WM_NCHITTEST with
/// HTTRANSPARENT lets the point pass to the siblings below it. `top` itself when no child takes it.
HWND inputWindowAt(HWND top, POINT screen);
/// Keys a dialog takes before its controls: Ctrl+Tab and Ctrl+Shift+Tab step its tab control,
/// the arrow keys move inside the focused control's group (choosing radio buttons), Alt+letter and,
/// on a button, the plain letter work the control whose text marks that letter. True when taken.
bool dialogKeyboard(HWND dialog, const MSG& msg);
LRESULT treeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT genericControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT dialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

/// Sends WM_COMMAND with the control's id and `code` to the control's parent.
void notifyParent(HWND control, WORD code);
/// Sends WM_NOTIFY with a bare NMHDR of `code`; answers the parent's result.
LRESULT notifyParentNmhdr(HWND control, UINT code);

/// Retrieves the next message for the calling thread without blocking; false when none. A due
/// timer is taken only with `timers`: timers are the lowest of messages, after the person's input
/// and the pictures (see waitNext).
bool peekNext(MSG& msg, HWND hwnd, UINT first, UINT last, UINT flags, bool timers = true);
/// Runs one step of a modal loop or message loop: waits for a message, lets the scripted user
/// act when the thread is idle, and answers false when WM_QUIT was taken (msg holds it).
bool waitNext(MSG& msg);

/// Runs a modal loop for `dialog` until EndDialog; answers its result. A WM_QUIT taken inside
/// ends the loop and is posted again for the outer loop.
INT_PTR runModalLoop(HWND dialog, bool messageBox, UINT messageBoxFlags);

/// How a dialog runs: modal (DialogBox) or modeless (CreateDialog).
enum class DialogRun { Modeless, Modal };

/// The screen rectangle of a top-level dialog of this template style and size whose template
/// places it at x, y pixels: a modal dialog whose template gives no place (0, 0) opens centred over
/// its owner, as the class library centres its modal dialogs and property sheets; otherwise
/// DS_CENTER centres it in the work area, DS_CENTERMOUSE on the pointer, else the place counts from
/// the owner's client area (the screen's corner without an owner); the dialog always lies on the
/// work area.
RECT placeDialog(DWORD style, HWND owner, int x, int y, int width, int height, DialogRun run);

/// The top-level windows of the process in Z order, the topmost first.
std::vector<HWND> topLevelOrder();
/// Brings a top-level window to the top of the Z order, the windows it owns above it (as owned
/// windows always are), then puts the message boxes back on top (see keepMessageBoxesOnTop).
void bringToTop(HWND hwnd);
/// SetWindowPos's place in the Z order for a top-level window: HWND_TOP (or HWND_TOPMOST) brings it
/// to the top, HWND_BOTTOM sends it to the bottom, a window puts it right under that one.
void placeInZOrder(HWND hwnd, HWND insertAfter);
/// The message boxes of a thread's modal loops stay above every other window of the program, as
/// the system's boxes do (their text is what the person must read, their buttons what the person
/// must press): from the outermost loop that runs a box inwards, each loop's window (a box, or a
/// dialog opened from a box's loop) comes to the top in turn, with the windows it owns.
void keepMessageBoxesOnTop();
/// A modal loop of `dialog` began at `depth` on its thread (1 the outermost), or ended (0).
void markModalLoop(HWND dialog, int depth, bool messageBox);
/// The window that keeps the activation when `activated` takes it: while one of its thread's
/// modal loops runs a message box, the innermost loop's window (a box takes the keys meant for
/// its buttons back from a window its program brought to the top behind it). Null when
/// `activated` may keep it: no box is up, or it is that window or one it owns.
HWND activationHolder(HWND activated);

/// After a modal dialog or message box over `owner` ended: the owner is made active again and
/// gets the keyboard back (the control that had it before).
void returnToOwner(HWND owner);

/// Pixels of dialog units in a font whose base units are `base` (pixels for 4 by 8 units).
RECT dialogUnitsToPixels(short x, short y, short cx, short cy, SIZE base);

/// A dialog font's base units as GDI computes them: the mean width of the 52 Latin letters and
/// the font's cell height; null: the default GUI font.
SIZE dialogBaseUnits(HFONT font);

/// The font a dialog template names ("MS UI Gothic", 9 points): made once and kept for the process;
/// null when the template names none.
HFONT dialogTemplateFont(const std::string& face, WORD pointSize);

/// Where an edit shows its text: the client x of the text's left edge (scrolled: left of the view
/// by `scroll` pixels), and for each character boundary of the text its byte offset and its x from
/// that edge (the first is 0, 0). A single-line edit shows its text between 3 pixels in from the
/// window's left edge and 2 pixels in from its right edge: `viewWidth` pixels.
struct EditLayout {
    int left = 0;
    int scroll = 0;
    int viewWidth = 0;
    std::vector<int> bytes;
    std::vector<int> xs;
};
/// The window x where an edit's text view starts, and its margin at the right.
constexpr int kEditTextLeft = 3;
constexpr int kEditTextRight = 2;
EditLayout editLayout(HWND edit);
/// One line a multi-line edit shows: its bytes [start, end) of the text (a line break is not
/// part of it), and the byte and the x (from the line's start) of each character boundary in it.
struct EditLine {
    int start = 0;
    int end = 0;
    std::vector<int> bytes;
    std::vector<int> xs;
};
/// The lines of a multi-line edit: a line ends at a line break ("\r\n" or "\n") and, unless
/// the edit scrolls sideways (ES_AUTOHSCROLL), where the next word (or, in a word longer than the
/// view, the next character) would pass the view's right edge. Coordinates are the window's.
struct EditLines {
    std::vector<EditLine> lines;
    int lineHeight = 1;
    int visibleLines = 1; // whole lines the view holds (one at least)
    int firstLine = 0;    // the first line shown
    int scroll = 0;       // pixels scrolled out at the left
    int left = 0;         // where the text starts, before the sideways scroll
    int top = 0;          // where the first line shown starts
    int viewWidth = 0;
    /// The line that shows the caret at byte `at`: the last one starting at or before it.
    size_t lineOf(int at) const;
};
EditLines editLines(HWND edit);

/// True while a shown caret is in its visible phase: it blinks at the caret blink time (the
/// SD_CARET_BLINK_MS variable, 530 ms by default; 0 keeps it steady) from its last move, and is
/// steady while no display is shown, so that pictures taken for tests do not depend on the clock.
bool caretPhaseOn();
/// Milliseconds until the caret's phase next changes; 0 when it does not blink.
ULONGLONG caretPhaseLeftMs();
/// Restarts the blink, as a move of the caret does.
void caretMoved();

/// The screen in screen pixels: the display's when windows are shown on one, else 1920 × 1080 (or
/// the size a test set).
RECT screenRect();
/// The screen without the panels on it (the work area).
RECT workArea();
/// Makes the screen this size with a 40-pixel panel at its bottom, for tests; 0, 0 undoes it.
void setScreenSize(int width, int height);

/// Moves a top-level rectangle of any size onto the work area: a window larger than the area
/// keeps its top-left corner at the area's.
RECT keepOnWorkArea(RECT r);
/// A rectangle of this size in the middle of `area`.
RECT centredIn(const RECT& area, LONG width, LONG height);

/// The UI language is Japanese: the window system's own texts (captions of message boxes, the
/// file dialogs' labels and buttons) follow it, as the programs' resources do.
bool japaneseUi();
/// True when the last key press or mouse button this thread took came from the keyboard: a window
/// that initialises its focus cues then shows them (UIS_INITIALIZE).
bool lastInputWasKeyboard();
/// As if this thread had taken no input yet.
void forgetLastInput();
/// A key pressed or let go that this thread's windows never see (a menu open from the keyboard
/// keeps it) still changes the thread's key state, as taking it from the queue would.
void noteKeyKept(UINT virtualKey, bool down);

/// The title (by position) of the window's menu bar whose menu is open, -1 for none; the bar draws
/// it pressed. Setting it repaints the window's frame. A menu opened from the keyboard keeps the
/// bar's mnemonics underlined while it is open, whether Alt is still held or not.
/// Reads the titles of a menu bar as they are drawn into `out` (empty for no menu), into the room
/// its strings and list already have. Takes the menus' lock, which is taken after the window
/// system's where both are held.
void readMenuBarTitles(HMENU menu, std::vector<ShownMenuTitle>* out);
void setOpenMenuTitle(HWND hwnd, int index, bool byKeyboard = false);
int openMenuTitle(HWND hwnd);
bool openMenuByKeyboard(HWND hwnd);

/// True when the window and every ancestor up to its top-level window are enabled: a person's
/// input reaches nothing inside a disabled window.
bool acceptsInput(HWND hwnd);

inline HWND toHwnd(uintptr_t value) {
    return reinterpret_cast<HWND>(value);
}

/// The one window system of the process.
inline WindowSystem& ws() {
    return WindowSystem::get();
}

/// Copies `text` into a caller's buffer of `size` bytes, cut without splitting a UTF-8
/// character; answers the bytes copied (without the terminator).
int copyText(const std::string& text, LPSTR buffer, int size);

/// The window's whole text.
std::string windowText(HWND hwnd);

} // namespace sdui
