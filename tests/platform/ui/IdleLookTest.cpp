// The display looks at each shown window about once a second however idle it is: a look at windows
// that did not change must make nothing anew. This program counts the C++ allocations of the thread
// that looks, so it replaces the global allocation functions and has no other tests beside it.

#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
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

} // namespace
