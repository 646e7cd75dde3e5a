/*
 * Drives the dialog, control and message-box emulation from a single thread, with ScriptedUser in
 * the place of a person at the screen. A modal call blocks until its box is answered, so a test
 * queues its steps with whenIdle or answerNextMessageBox first and makes the call afterwards. What
 * happens is then read from two records: the event strings testDialogProc writes through gSeen
 * into the fixture, and the transcript ScriptedUser keeps of dialogs, boxes, beeps and stalls.
 * Modeless dialogs are driven directly instead, and the last test checks the byte form of a
 * template without opening a window.
 */
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using sdui::DialogItemTemplate;
using sdui::DialogTemplate;
using sdui::ScriptedUser;
using sdui::TranscriptEntry;

// The expected event strings below spell these ids out as digits ("command 1002 code 0"), so
// renumbering a control means changing those strings too. item() also derives the vertical
// position from the id.
constexpr int kEdit = 1001;
constexpr int kCheck = 1002;
constexpr int kRadioA = 1003;
constexpr int kRadioB = 1004;
constexpr int kCombo = 1005;
constexpr int kProgress = 1006;
constexpr int kPassword = 1007;
constexpr int kNumber = 1008;
// Differs from the WM_APP + 9 posted to the thread in the modal test, so only the message posted
// to the dialog itself can log "posted 5".
constexpr UINT kPosted = WM_APP + 1;

DialogItemTemplate item(int id, const char* cls, const char* text, DWORD style,
                        std::vector<std::string> entries = {}) {
    DialogItemTemplate it;
    it.id = id;
    it.className = cls;
    it.text = text;
    it.style = WS_VISIBLE | style;
    it.x = 10;
    // The row comes from the last two digits of the id: 1001 gives 10 + 15 * 1 = 25 and 1008 gives
    // 130. IDOK (1) and IDCANCEL (2) land on 25 and 40, the same rows as kEdit and kCheck, so
    // tests address controls by id or handle and not by position.
    it.y = static_cast<short>(10 + 15 * (id % 100));
    it.cx = 80;
    it.cy = 12;
    it.initialItems = std::move(entries);
    return it;
}

DialogTemplate testTemplate() {
    DialogTemplate t;
    t.caption = "Test Dialog";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 200;
    t.cy = 180;
    // The order matters. The edit is the first tab stop and so gets the opening focus; kRadioA
    // starts the radio group with WS_GROUP and kRadioB, following without it, belongs to the same
    // group; the combo box sits at index 4, where the parse test looks for its entries.
    t.items = {
        item(kEdit, "Edit", "start", WS_TABSTOP | ES_AUTOHSCROLL),
        item(kCheck, "Button", "check", WS_TABSTOP | BS_AUTOCHECKBOX),
        item(kRadioA, "Button", "a", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON),
        item(kRadioB, "Button", "b", BS_AUTORADIOBUTTON),
        item(kCombo, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST, {"mm", "inch", "pt"}),
        item(kProgress, PROGRESS_CLASSA, "", 0),
        item(kPassword, "Edit", "", WS_TABSTOP | ES_PASSWORD),
        item(kNumber, "Edit", "", WS_TABSTOP | ES_NUMBER),
        item(IDOK, "Button", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON),
        item(IDCANCEL, "Button", "Cancel", WS_TABSTOP | BS_PUSHBUTTON),
    };
    return t;
}

struct Seen {
    std::vector<std::string> events;
    bool initialised = false;
};
// A dialog procedure is a plain function with no access to the fixture, so it reaches the log
// through this pointer. SetUp aims it at the fixture's member, which means testDialogProc may only
// run inside a DialogsAndControlsTest test.
Seen* gSeen = nullptr;

INT_PTR testDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        gSeen->initialised = true;
        gSeen->events.push_back("init param " + std::to_string(lParam));
        // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab
        // stop. The typing test relies on this to find the edit's text selected.
        return TRUE;
    case kPosted:
        gSeen->events.push_back("posted " + std::to_string(wParam));
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        int code = HIWORD(wParam);
        // The low word is the control id and the high word the notification code. A click on OK
        // therefore logs "command 1 code 0", as IDOK is 1 and BN_CLICKED is 0.
        gSeen->events.push_back("command " + std::to_string(id) + " code " + std::to_string(code));
        // OK ends with 55 rather than its own id, so a test that gets 55 knows the value came
        // through EndDialog and not from the button. The modeless tests never press either button,
        // since EndDialog is meant for modal dialogs.
        if (id == IDOK || id == IDCANCEL)
            EndDialog(dialog, id == IDOK ? 55 : IDCANCEL);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

class DialogsAndControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ScriptedUser is used through static calls, so its state outlives a test. The exact
        // transcript sizes asserted below count from this reset, and setting the timeout again
        // keeps the 100 ms of the stall test from reaching others.
        ScriptedUser::reset();
        ScriptedUser::setStallTimeoutMs(2000);
        gSeen = &seen;
    }
    // Finds an exact match anywhere in the log. It says nothing about order or how often the event
    // came, so an earlier identical event also satisfies it.
    bool has(const std::string& event) const {
        for (const std::string& e : seen.events) {
            if (e == event)
                return true;
        }
        return false;
    }
    Seen seen;
};

std::string textOf(HWND hwnd) {
    // Holds 255 bytes and the terminator; longer text would come back cut.
    char buffer[256];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

TEST_F(DialogsAndControlsTest, ModalDialogHandlesEarlierPostsAndReturnsTheEndCode) {
    DialogTemplate t = testTemplate();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TestOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "TestOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    // Posted to the thread before the dialog exists: the dialog's loop must dispatch it.
    PostMessageA(nullptr, WM_APP + 9, 0, 0);
    bool ownerDisabledInside = false;
    // This step is queued ahead of the click, so kPosted is in the queue before OK ends the
    // dialog. Capturing locals by reference works because DialogBoxIndirectParamA does not return
    // until the dialog has ended.
    ScriptedUser::whenIdle([&](HWND dialog) {
        ownerDisabledInside = !IsWindowEnabled(owner);
        PostMessageA(dialog, kPosted, 5, 0);
    });
    ScriptedUser::whenIdle([](HWND dialog) { EXPECT_TRUE(ScriptedUser::clickItem(dialog, IDOK)); });
    // The last argument arrives as lParam of WM_INITDIALOG and is logged there as "init param
    // 1234".
    INT_PTR result = DialogBoxIndirectParamA(nullptr, &t, owner, testDialogProc, 1234);
    EXPECT_EQ(result, 55);
    EXPECT_TRUE(seen.initialised);
    EXPECT_TRUE(has("init param 1234"));
    EXPECT_TRUE(has("posted 5"));
    EXPECT_TRUE(has("command 1 code 0"));
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));

    std::vector<TranscriptEntry> transcript = ScriptedUser::transcript();
    ASSERT_EQ(transcript.size(), 1u);
    EXPECT_EQ(transcript[0].kind, TranscriptEntry::Kind::Dialog);
    EXPECT_EQ(transcript[0].caption, "Test Dialog");
    EXPECT_EQ(transcript[0].answer, 55);
    DestroyWindow(owner);
    MSG msg;
    // Discards what is left in the thread's queue without dispatching it, so no stray message
    // reaches the loop of a later test.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(DialogsAndControlsTest, ControlsFollowTheirMessagesAndNotifyTheParent) {
    DialogTemplate t = testTemplate();
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, testDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND edit = GetDlgItem(dialog, kEdit);
    HWND combo = GetDlgItem(dialog, kCombo);

    struct Step {
        const char* why;
        std::function<void()> act;
        std::string expectEvent;
    };
    // The rows run in order on one dialog and build on each other. The EN_CHANGE row does nothing
    // itself: the typing of the row above raises both notifications, EN_UPDATE (1024) and
    // EN_CHANGE (768), and has() searches the whole log.
    const Step steps[] = {
        {"a check box click toggles it and reports BN_CLICKED",
         [&] { ScriptedUser::clickItem(dialog, kCheck); }, "command 1002 code 0"},
        {"choosing a list entry reports CBN_SELCHANGE", [&] { ScriptedUser::choose(combo, "inch"); },
         "command 1005 code 1"},
        {"typing reports EN_UPDATE", [&] { ScriptedUser::type(edit, "x"); }, "command 1001 code 1024"},
        {"typing reports EN_CHANGE", [&] {}, "command 1001 code 768"},
        {"a radio click reports BN_CLICKED", [&] { ScriptedUser::clickItem(dialog, kRadioB); },
         "command 1004 code 0"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        s.act();
        EXPECT_TRUE(has(s.expectEvent));
    }
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_CHECKED);
    // Indexes count from 0 in "mm", "inch", "pt", so "inch" is 1.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(textOf(combo), "inch");
    // The edit got the focus with all its text selected when the dialog opened: typing replaces it.
    EXPECT_EQ(textOf(edit), "x");
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioA), BST_UNCHECKED);
    // Checking one button of the group clears the other. It also leaves kRadioB unchecked, which
    // the disabled-dialog check further down needs in order to notice a click that got through.
    ScriptedUser::clickItem(dialog, kRadioA);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), BST_UNCHECKED);

    // A disabled or hidden control takes no input.
    EnableWindow(GetDlgItem(dialog, kCheck), FALSE);
    EXPECT_FALSE(ScriptedUser::clickItem(dialog, kCheck));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_CHECKED);
    ShowWindow(edit, SW_HIDE);
    EXPECT_FALSE(ScriptedUser::type(edit, "y"));
    ShowWindow(edit, SW_SHOW);
    // Nothing inside a disabled dialog takes input, though its controls are enabled themselves.
    EnableWindow(dialog, FALSE);
    EXPECT_FALSE(ScriptedUser::clickItem(dialog, kRadioB));
    // These go straight to the button and bypass clickItem, so the control itself must ignore the
    // mouse while its dialog is disabled.
    SendMessageA(GetDlgItem(dialog, kRadioB), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageA(GetDlgItem(dialog, kRadioB), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), BST_UNCHECKED);
    EnableWindow(dialog, TRUE);

    // Progress bar clamps to its range.
    HWND progress = GetDlgItem(dialog, kProgress);
    SendMessageA(progress, PBM_SETRANGE32, 0, 200);
    // PBM_SETPOS returns the previous position, hence 0 here; the clamped value, 200 instead of
    // 500, shows only in the PBM_GETPOS that follows.
    EXPECT_EQ(SendMessageA(progress, PBM_SETPOS, 500, 0), 0);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 200);
    DestroyWindow(dialog);
}

TEST_F(DialogsAndControlsTest, EditLimitSelectionPasswordAndNumberOnly) {
    DialogTemplate t = testTemplate();
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, testDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND edit = GetDlgItem(dialog, kEdit);
    // Clears "start" first, so that the limit of 4 applies to the typed characters alone.
    SetWindowTextA(edit, "");
    SendMessageA(edit, EM_LIMITTEXT, 4, 0);
    ScriptedUser::type(edit, "abcdef");
    EXPECT_EQ(textOf(edit), "abcd"); // the fifth character is refused
    // The end is exclusive: 1 to 3 covers "bc" of "abcd". Typing Z over it gives "aZd".
    SendMessageA(edit, EM_SETSEL, 1, 3);
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 3u);
    ScriptedUser::type(edit, "Z");
    EXPECT_EQ(textOf(edit), "aZd"); // the selection is replaced
    // After the replacement the caret stands behind the Z, so the two backspaces remove Z and then
    // a, leaving "d".
    ScriptedUser::type(edit, "\b\b");
    EXPECT_EQ(textOf(edit), "d");

    // Multibyte text is never cut inside a character.
    SetWindowTextA(edit, "");
    // The limit counts bytes. The first character takes 3 of the 5 and the second would need 6 in
    // all, so it is dropped whole rather than filling the 2 bytes left.
    SendMessageA(edit, EM_LIMITTEXT, 5, 0);
    SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("級級")); // 3 bytes each
    EXPECT_EQ(textOf(edit), "級");

    HWND password = GetDlgItem(dialog, kPassword);
    EXPECT_EQ(SendMessageA(password, EM_GETPASSWORDCHAR, 0, 0), '*');
    ScriptedUser::type(password, "pw");
    // The mask affects only what is displayed; reading the text returns the real characters.
    EXPECT_EQ(textOf(password), "pw");

    HWND number = GetDlgItem(dialog, kNumber);
    // Measured as a difference because the typing beyond the limit above may have left entries of
    // its own. The refused "a" must add exactly one beep.
    size_t beepsBefore = ScriptedUser::transcript().size();
    ScriptedUser::type(number, "1a2");
    EXPECT_EQ(textOf(number), "12");
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), beepsBefore + 1);
    EXPECT_EQ(tr.back().kind, TranscriptEntry::Kind::Beep);
    DestroyWindow(dialog);
}

TEST_F(DialogsAndControlsTest, MessageBoxesAreAnsweredAndTranscribed) {
    ScriptedUser::answerNextMessageBox(IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Replace the file?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
    // Without a scripted answer the default button is pressed.
    EXPECT_EQ(MessageBoxA(nullptr, "Second", "Confirm", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Done", nullptr, MB_OK), IDOK);
    // An answer the box does not offer waits for a box that does; this one gets its default.
    ScriptedUser::answerNextMessageBox(IDRETRY);
    EXPECT_EQ(MessageBoxA(nullptr, "Only OK", "Note", MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL), IDOK);
    // The default here is the second button, Cancel. Getting IDRETRY therefore proves that the
    // answer the OK box could not take was kept for this one.
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Note", MB_RETRYCANCEL | MB_DEFBUTTON2), IDRETRY);

    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 5u);
    EXPECT_EQ(tr[0].kind, TranscriptEntry::Kind::MessageBox);
    EXPECT_EQ(tr[0].caption, "Confirm");
    EXPECT_EQ(tr[0].text, "Replace the file?");
    EXPECT_EQ(tr[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(tr[0].answer, IDNO);
    // The third box was opened with a null caption, for which MessageBoxA uses "Error".
    EXPECT_EQ(tr[2].caption, "Error");
    EXPECT_EQ(tr[3].flags, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

// A box opened while another is up (a message its owner handles from the outer box's loop) is
// answered first; once it is answered the outer box is active and takes input again, the owner
// still waiting for it, and takes its own answer; the owner comes back after both.
struct NestedBoxes {
    HWND outer = nullptr;
    int innerAnswer = 0;
    bool outerActiveAfter = false;
    bool outerEnabledAfter = false;
    bool ownerDisabledMeanwhile = false;
};
// Global for the same reason as gSeen: the window procedure has no other way to hand its
// observations to the test, which resets this before posting WM_APP.
NestedBoxes gNested;

LRESULT CALLBACK nestingOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        gNested.outer = GetActiveWindow();
        // Blocks in a second loop nested in the outer box's, so the lines below run after the
        // inner box is answered but while the outer one is still open. Owning it by the outer box
        // is what disables that box meanwhile and hands activation back to it.
        gNested.innerAnswer = MessageBoxA(gNested.outer, "Inner", "Inner box", MB_YESNO);
        gNested.outerActiveAfter = GetActiveWindow() == gNested.outer;
        gNested.outerEnabledAfter = IsWindowEnabled(gNested.outer) != FALSE;
        gNested.ownerDisabledMeanwhile = IsWindowEnabled(hwnd) == FALSE;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(DialogsAndControlsTest, ANestedMessageBoxIsAnsweredFirstAndHandsBackToTheOuterOne) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = nestingOwnerProc;
    wc.lpszClassName = "NestingOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "NestingOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    gNested = NestedBoxes{};
    ScriptedUser::answerNextMessageBox(IDNO);     // the inner box's, the first up to take it
    ScriptedUser::answerNextMessageBox(IDCANCEL); // the outer one's
    // Posted, not sent: sending would run the handler at once, before the outer box exists. In the
    // queue it waits until the outer box's loop dispatches it.
    PostMessageA(owner, WM_APP, 0, 0);
    // IDNO is offered only by the Yes/No box and IDCANCEL only by this OK/Cancel one, so each
    // queued answer fits just one of the two.
    EXPECT_EQ(MessageBoxA(owner, "Outer", "Outer box", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(gNested.innerAnswer, IDNO);
    EXPECT_TRUE(gNested.outerActiveAfter) << "the outer box is active again once the inner one went";
    EXPECT_TRUE(gNested.outerEnabledAfter) << "the outer box takes input again";
    EXPECT_TRUE(gNested.ownerDisabledMeanwhile) << "the owner waits for the outer box";
    EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner comes back after both";
    EXPECT_EQ(GetActiveWindow(), owner);
    const std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u);
    // Entries stand in the order the boxes opened, not the order they were answered, so the outer
    // box comes first although it closed last.
    EXPECT_EQ(tr[0].caption, "Outer box");
    EXPECT_EQ(tr[0].answer, IDCANCEL);
    EXPECT_EQ(tr[1].caption, "Inner box");
    EXPECT_EQ(tr[1].answer, IDNO);
    DestroyWindow(owner);
}

TEST_F(DialogsAndControlsTest, KeyboardEnterPressesTheDefaultButtonAndEscapeCancels) {
    DialogTemplate t = testTemplate();
    // The key goes to the edit, not to a button, so the dialog's own keyboard handling has to turn
    // Enter into the default button's command and Escape into IDCANCEL. testDialogProc then ends
    // with 55 or IDCANCEL.
    ScriptedUser::whenIdle([](HWND dialog) { ScriptedUser::pressKey(GetDlgItem(dialog, kEdit), VK_RETURN); });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, testDialogProc, 0), 55);
    ScriptedUser::whenIdle([](HWND dialog) { ScriptedUser::pressKey(GetDlgItem(dialog, kEdit), VK_ESCAPE); });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, testDialogProc, 0), IDCANCEL);
}

TEST_F(DialogsAndControlsTest, AForgottenStepEndsTheDialogInsteadOfHanging) {
    ScriptedUser::setStallTimeoutMs(100);
    DialogTemplate t = testTemplate();
    // No step is queued, so nothing would ever end this modal loop; the stall timeout does, and
    // the caller sees the result of a cancel.
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, testDialogProc, 0), IDCANCEL);
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(tr[0].kind, TranscriptEntry::Kind::Dialog);
    EXPECT_EQ(tr[1].kind, TranscriptEntry::Kind::Stall);
    EXPECT_EQ(tr[1].caption, "Test Dialog");
}

TEST(DialogTemplateTest, ParseRefusesDamagedBytes) {
    DialogTemplate t = testTemplate();
    std::vector<uint8_t> bytes = t.serialize();
    DialogTemplate back;
    // The undamaged bytes must parse first; otherwise the refusals below could have some cause
    // other than the damage.
    ASSERT_TRUE(DialogTemplate::parse(bytes.data(), bytes.size(), back));
    ASSERT_EQ(back.items.size(), t.items.size());
    EXPECT_EQ(back.items[4].initialItems, (std::vector<std::string>{"mm", "inch", "pt"}));
    EXPECT_EQ(back.caption, "Test Dialog");

    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> badMagic = bytes;
    badMagic[0] = 'X';
    std::vector<uint8_t> hugeCount = bytes;
    // The item count follows the four strings; find it by serialising a template without items.
    DialogTemplate empty = t;
    empty.items.clear();
    // Without items the serialised form ends in the two-byte count, so its size less 2 is the
    // count's offset. The same offset holds in the full bytes because everything before the count
    // is equal in both templates.
    size_t countAt = empty.serialize().size() - 2;
    // Setting both bytes to 0xFF gives 65535 whichever byte comes first, while the data still
    // holds only ten items.
    hugeCount[countAt] = 0xFF;
    hugeCount[countAt + 1] = 0xFF;
    const Case cases[] = {
        {"empty input", {}},
        {"truncated in the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)},
        {"truncated in the last item", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)},
        {"wrong magic", badMagic},
        {"item count far beyond the bytes", hugeCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DialogTemplate out;
        // For the empty case data() may be null, so parse has to judge by the size before it
        // reads.
        EXPECT_FALSE(DialogTemplate::parse(c.bytes.data(), c.bytes.size(), out));
    }
}

} // namespace
