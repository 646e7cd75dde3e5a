// Cut, copy and paste in edits: the keys a person uses, the messages a program sends, what an
// edit's style and limit let through, and the desktop's clipboard in place of the program's own.

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sdui::ScriptedUser;
using sdui::TranscriptEntry;

// Gives each test a visible owner window for its edits and starts it on the program's own
// clipboard, without a desktop hook. The hook is global to the process, so it is cleared before
// and after, even when a test stops at a failed assertion.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        SdSetClipboardHook(nullptr);
        // A window class outlives its windows, so later tests register a name that is already
        // there. The result is therefore not checked; the window's creation is.
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ClipboardTestOwner";
        RegisterClassA(&wc);
        owner_ = CreateWindowExA(0, "ClipboardTestOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        // Takes the child edits with it, so a test need not destroy its own.
        DestroyWindow(owner_);
        SdSetClipboardHook(nullptr);
    }
    HWND edit(DWORD style, const char* text) {
        HWND e = CreateWindowExA(0, "Edit", text, WS_CHILD | WS_VISIBLE | style, 10, 10, 300, 60, owner_,
                                 nullptr, nullptr, nullptr);
        EXPECT_NE(e, nullptr);
        return e;
    }
    // Handles what is queued and returns once the queue is empty, without waiting.
    // TranslateMessage is what turns key presses into characters.
    static void pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Counts the beeps in the whole transcript since the last reset, so a caller compares the
    // count before and after an action.
    static size_t beeps() {
        const std::vector<TranscriptEntry> t = ScriptedUser::transcript();
        return static_cast<size_t>(std::count_if(t.begin(), t.end(), [](const TranscriptEntry& e) {
            return e.kind == TranscriptEntry::Kind::Beep;
        }));
    }
    HWND owner_ = nullptr;
};

// Asks for one byte more than the length, for the terminator GetWindowTextA writes, then cuts the
// string at that terminator.
std::string textOf(HWND hwnd) {
    std::string text(static_cast<size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
    GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

TEST_F(ClipboardTest, TheKeysCutCopyAndPasteInAFocusedEdit) {
    struct Step {
        const char* why;
        int selStart, selEnd;
        UINT key, modifiers;
        const char* text;      // the edit's text after the key
        const char* clipboard; // the clipboard's after it
    };
    // One edit and one clipboard go through all the steps, so each row starts from what the row
    // above left, and a row added or moved changes the ones after it. For example, the cut of 5 to
    // 11 takes " world" out of "hello worldhello", and Shift+Insert then puts it over the first
    // "hello".
    const Step steps[] = {
        {"Ctrl+C copies the selection", 0, 5, 'C', FCONTROL, "hello world", "hello"},
        {"C alone is no copy", 11, 11, 'C', 0, "hello world", "hello"},
        {"Ctrl+V pastes at the caret", 11, 11, 'V', FCONTROL, "hello worldhello", "hello"},
        {"Ctrl+X cuts the selection", 5, 11, 'X', FCONTROL, "hellohello", " world"},
        {"Shift+Insert pastes over the selection", 0, 5, VK_INSERT, FSHIFT, " worldhello", " world"},
        {"Ctrl+Insert copies", 1, 6, VK_INSERT, FCONTROL, " worldhello", "world"},
        {"Shift+Delete cuts", 0, 6, VK_DELETE, FSHIFT, "hello", " world"},
        {"Delete alone deletes, the clipboard kept", 0, 1, VK_DELETE, 0, "ello", " world"},
    };
    HWND e = edit(ES_AUTOHSCROLL, "hello world");
    SetFocus(e);
    for (const Step& s : steps) {
        // Equal start and end only place the caret.
        SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(s.selStart), s.selEnd);
        ASSERT_TRUE(ScriptedUser::pressKey(e, s.key, s.modifiers));
        // The key's messages have to be handled before the text and the clipboard are compared.
        pump();
        EXPECT_EQ(textOf(e), s.text) << s.why;
        EXPECT_EQ(sdui::clipboardText(), s.clipboard) << s.why;
    }
}

TEST_F(ClipboardTest, APasteAndACutObeyTheEditsStyleAndLimit) {
    struct Case {
        const char* why;
        DWORD style;
        int limit;        // 0: the edit's own
        const char* text; // before; the selection is the whole text's end
        UINT message;
        const char* clipboard; // before
        const char* textAfter;
        const char* clipboardAfter;
        bool beeps;
    };
    // With a limit of 6, "ab" leaves room for four of the nine digits. With a limit of 5, one
    // three-byte character fits and the second would be split, so it is dropped whole. Text set
    // with a bare line feed is read back from the clipboard with a carriage return before it.
    const Case cases[] = {
        {"a paste is cut at the limit", ES_AUTOHSCROLL, 6, "ab", WM_PASTE, "123456789", "ab1234", "123456789",
         true},
        {"never inside a character", ES_AUTOHSCROLL, 5, "", WM_PASTE, "級級", "級", "級級", true},
        {"a number-only edit takes digits", ES_NUMBER, 0, "1", WM_PASTE, "42", "142", "42", false},
        {"and refuses text with anything else", ES_NUMBER, 0, "1", WM_PASTE, "4 2", "1", "4 2", true},
        {"a read-only edit takes no paste", ES_READONLY, 0, "kept", WM_PASTE, "x", "kept", "x", true},
        {"nor cut", ES_READONLY | ES_AUTOHSCROLL, 0, "kept", WM_CUT, "x", "kept", "x", true},
        {"but copies", ES_READONLY | ES_AUTOHSCROLL, 0, "kept", WM_COPY, "x", "kept", "kept", false},
        {"a password edit lets nothing be copied", ES_PASSWORD, 0, "secret", WM_COPY, "x", "secret", "x",
         false},
        {"nor cut", ES_PASSWORD, 0, "secret", WM_CUT, "x", "secret", "x", false},
        {"but takes a paste", ES_PASSWORD | ES_AUTOHSCROLL, 0, "se", WM_PASTE, "cret", "secret", "cret",
         false},
        {"a single-line edit takes the first line", ES_AUTOHSCROLL, 0, "", WM_PASTE, "first\r\nsecond",
         "first", "first\r\nsecond", false},
        {"also of a desktop's lines", ES_AUTOHSCROLL, 0, "", WM_PASTE, "first\nsecond", "first",
         "first\r\nsecond", false},
        {"a multi-line edit takes them all", ES_MULTILINE, 0, "", WM_PASTE, "first\r\nsecond",
         "first\r\nsecond", "first\r\nsecond", false},
        {"an upper-case edit raises the letters", ES_UPPERCASE | ES_AUTOHSCROLL, 0, "", WM_PASTE, "abc1",
         "ABC1", "abc1", false},
        {"a clear removes the selection, the clipboard kept", ES_AUTOHSCROLL, 0, "gone", WM_CLEAR, "x", "",
         "x", false},
        {"a cut of a multi-line selection copies its lines", ES_MULTILINE, 0, "a\r\nb", WM_CUT, "x", "",
         "a\r\nb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new edit for each case, as style and limit belong to the window. It needs no focus,
        // because the message is sent straight to it.
        HWND e = edit(c.style, c.text);
        if (c.limit != 0)
            SendMessageA(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
        // Cuts, copies and clears take the whole text; a paste goes after it.
        const bool atEnd = c.message == WM_PASTE;
        // An end of -1 means the end of the text. From 0 that selects everything; from the text's
        // length it selects nothing and leaves the caret after the last character.
        SendMessageA(e, EM_SETSEL, atEnd ? std::strlen(c.text) : 0, -1);
        sdui::setClipboardText(c.clipboard);
        // The transcript keeps growing over the cases, so only a rise in the count belongs to this
        // one.
        const size_t before = beeps();
        SendMessageA(e, c.message, 0, 0);
        EXPECT_EQ(textOf(e), c.textAfter);
        EXPECT_EQ(sdui::clipboardText(), c.clipboardAfter);
        EXPECT_EQ(beeps() > before, c.beeps);
        DestroyWindow(e);
    }
}

TEST_F(ClipboardTest, ANarrowEditThatDoesNotScrollTakesWhatItCanShow) {
    // Without ES_AUTOHSCROLL the text has to fit the 60 pixel width. How many letters do depends
    // on the font, so the checks ask for some but not all of the 200.
    HWND e = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, owner_, nullptr, nullptr,
                             nullptr);
    sdui::setClipboardText(std::string(200, 'w'));
    SendMessageA(e, WM_PASTE, 0, 0);
    const std::string taken = textOf(e);
    EXPECT_GT(taken.size(), 0u);
    EXPECT_LT(taken.size(), 200u);
    EXPECT_EQ(taken, std::string(taken.size(), 'w'));
    // One character more would not have fitted: typing one is refused.
    ScriptedUser::type(e, "w");
    EXPECT_EQ(textOf(e), taken);
}

// A desktop's clipboard as the presenter's library offers it.
struct Desktop {
    // The members are static because the hook takes plain functions, with no object to pass along.
    static std::string held;
    static std::vector<std::string> set;
    // Hands out a heap copy that has to come back through release, or null when there is no text.
    static char* get() { return held.empty() ? nullptr : strdup(held.c_str()); }
    static void release(char* text) { std::free(text); }
    // Keeps every text it is given, so a test can count the writes as well as read the last one.
    static int put(const char* text) {
        set.push_back(text);
        held = text;
        return 1;
    }
};
std::string Desktop::held;
std::vector<std::string> Desktop::set;

TEST_F(ClipboardTest, WithADesktopTheTextMovesThroughItsClipboardInItsLineEnds) {
    const SdClipboardHook hook{Desktop::get, Desktop::release, Desktop::put};
    Desktop::held = "from\nanother program";
    Desktop::set.clear();
    // Goes to the program's own clipboard, as no hook is set yet. The paste below must bring the
    // desktop's text instead.
    sdui::setClipboardText("left before the desktop came");
    SdSetClipboardHook(&hook);
    HWND e = edit(ES_MULTILINE, "");
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(textOf(e), "from\r\nanother program");
    // Counted in the edit's line ends: 4 for "from", 2 for the line break, 7 for "another". The
    // desktop receives the same text with a single line feed, one byte shorter.
    SendMessageA(e, EM_SETSEL, 0, 13);
    SendMessageA(e, WM_COPY, 0, 0);
    ASSERT_EQ(Desktop::set.size(), 1u);
    EXPECT_EQ(Desktop::set[0], "from\nanother");
    // A desktop without text on its clipboard pastes nothing.
    Desktop::held.clear();
    // With everything selected, a paste of empty text would wipe the edit, so the unchanged text
    // shows that nothing was pasted.
    SendMessageA(e, EM_SETSEL, 0, -1);
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(textOf(e), "from\r\nanother program");
    // Without the desktop the program's own clipboard serves again.
    SdSetClipboardHook(nullptr);
    sdui::setClipboardText("own");
    // Still the one write from the copy above: the text just set did not reach the desktop.
    EXPECT_EQ(Desktop::set.size(), 1u);
    EXPECT_EQ(sdui::clipboardText(), "own");
}

} // namespace
