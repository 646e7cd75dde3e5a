// The display looks at each shown window about once a second however idle it is: a look at windows
// that did not change must make nothing anew, and a caret's blink between two looks is told apart
// from any other change, so that the display draws the caret's pixels alone. This program counts
// the C++ allocations of the thread that looks, so it replaces the global allocation functions and
// holds only the tests of those looks.

#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

thread_local bool gCounting = false;
thread_local long gAllocations = 0;

void* allocate(std::size_t size) {
    if (gCounting)
        ++gAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// The allocations a look at `root` makes.
long allocationsOfALook(HWND root) {
    gAllocations = 0;
    gCounting = true;
    const std::vector<HWND> changed = sdui::takeShownChanges(root);
    gCounting = false;
    EXPECT_TRUE(changed.empty()) << "nothing changed";
    return gAllocations;
}

TEST(IdleLookTest, ALookAtUnchangedWindowsAllocatesNothing) {
    // A window as the program's dialogs are: a menu bar, a label drawn in its parent's colours, an
    // edit with the keyboard, a button, a list and a combo box with items.
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, 1, "&File");
    AppendMenuA(bar, MF_STRING, 2, "&Help");
    HWND top = CreateWindowExA(0, "#32770", "Idle", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 400, 300,
                               nullptr, bar, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    const struct {
        const char* className;
        const char* text;
        DWORD style;
    } children[] = {
        {"Static", "File name:", SS_LEFT},    {"Edit", "scan0001.tif", WS_BORDER | ES_AUTOHSCROLL},
        {"Button", "Save", BS_DEFPUSHBUTTON}, {"ListBox", "", WS_VSCROLL},
        {"ComboBox", "", CBS_DROPDOWNLIST},
    };
    std::vector<HWND> made;
    int y = 10;
    for (const auto& c : children) {
        made.push_back(CreateWindowExA(0, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style, 10, y, 200,
                                       24, top, nullptr, nullptr, nullptr));
        ASSERT_NE(made.back(), nullptr) << c.className;
        y += 30;
    }
    for (const char* item : {"first", "second", "third"}) {
        SendMessageA(made[3], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageA(made[4], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    SendMessageA(made[4], CB_SETCURSEL, 1, 0);
    SetFocus(made[1]);
    SendMessageA(made[1], EM_SETSEL, 0, -1);

    // The first looks find everything new and keep room for what they read.
    EXPECT_FALSE(sdui::takeShownChanges(top).empty());
    sdui::takeShownChanges(top);
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look);
        EXPECT_EQ(allocationsOfALook(top), 0);
    }
    DestroyWindow(top);
}

// The next change of the edit a look finds within 200 ms (the caret blinks every 40 ms).
sdui::ShownChange nextChange(HWND edit) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        const sdui::ShownChange change = sdui::takeShownChange(edit);
        if (change != sdui::ShownChange::None)
            return change;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return sdui::ShownChange::None;
}

TEST(IdleLookTest, ACaretsBlinkIsToldApartFromOtherChanges) {
    setenv("SD_CARET_BLINK_MS", "40", 1); // read once, at the first blink of the process
    sdui::setPersonSees(true);            // the caret blinks only for a person
    HWND top = CreateWindowExA(0, "#32770", "Blinks", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 100,
                               nullptr, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "name", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, top,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 4, 4);
    sdui::takeShownChanges(top);

    const uint64_t revision = sdui::shownRevision(edit);
    EXPECT_EQ(nextChange(edit), sdui::ShownChange::CaretBlink);
    EXPECT_EQ(nextChange(edit), sdui::ShownChange::CaretBlink) << "and back";
    EXPECT_EQ(sdui::shownRevision(edit), revision) << "a blink shows nothing new but the caret";

    SetWindowTextA(edit, "other");
    EXPECT_EQ(nextChange(edit), sdui::ShownChange::Other) << "a new text";
    EXPECT_NE(sdui::shownRevision(edit), revision);

    // A selection shows no caret: nothing blinks.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(nextChange(edit), sdui::ShownChange::Other) << "the selection";
    EXPECT_EQ(nextChange(edit), sdui::ShownChange::None) << "no blink over a selection";

    sdui::setPersonSees(false);
    DestroyWindow(top);
}

} // namespace
