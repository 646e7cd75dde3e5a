/*
 * Runs dialogs, windows and applications built on the MFC-style classes under a simulated user and
 * checks what reaches their members and handlers. Modal tests queue steps with
 * ScriptedUser::whenIdle before the blocking call, because DoModal and AfxWinMain return only once
 * a step has ended their loop. Values pass from members to controls as a dialog initialises and
 * back when it is saved, both through DoDataExchange. Handlers record what they received, and the
 * tests compare those records, and often the transcript, after the loop. Queue and transcript
 * outlast a single dialog, so leftovers must be cleared.
 */
#include "platform/mfc/afxwin.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using sdui::DialogItemTemplate;
using sdui::DialogTemplate;
using sdui::ScriptedUser;
using sdui::TranscriptEntry;

constexpr int kNameEdit = 1101;
constexpr int kAgree = 1102;
constexpr int kCount = 1103;
constexpr int kUnit = 1104;
constexpr int kRadioFirst = 1105;
constexpr int kRadioSecond = 1106;
constexpr UINT kPosted = WM_APP + 7;

// Builds one control whose row follows from its id: 1103 gives y = 8 + 14 * 3 = 50. The entries
// fill a list control at creation and stay empty for the other kinds.
DialogItemTemplate item(int id, const char* cls, const char* text, DWORD style,
                        std::vector<std::string> entries = {}) {
    DialogItemTemplate it;
    it.id = id;
    it.className = cls;
    it.text = text;
    it.style = WS_VISIBLE | style;
    it.x = 8;
    it.y = static_cast<short>(8 + 14 * (id % 100));
    it.cx = 90;
    it.cy = 12;
    it.initialItems = std::move(entries);
    return it;
}

// The order of the items matters. WS_GROUP on the first radio button opens a group and WS_GROUP on
// OK closes it, so the two radio buttons between them exclude each other and DDX_Radio can count
// from the first.
DialogTemplate settingsTemplate() {
    DialogTemplate t;
    t.caption = "Settings";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 200;
    t.cy = 160;
    t.items = {
        item(kNameEdit, "Edit", "", WS_TABSTOP),
        item(kAgree, "Button", "agree", WS_TABSTOP | BS_AUTOCHECKBOX),
        item(kCount, "Edit", "", WS_TABSTOP),
        item(kUnit, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST, {"mm", "inch", "pt", "Q"}),
        item(kRadioFirst, "Button", "first", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON),
        item(kRadioSecond, "Button", "second", BS_AUTORADIOBUTTON),
        item(IDOK, "Button", "OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON),
        item(IDCANCEL, "Button", "Cancel", WS_TABSTOP),
    };
    return t;
}

// A registered message gets its number at run time, so it is kept in a variable and mapped with
// ON_REGISTERED_MESSAGE, unlike the constant kPosted.
UINT gPingMessage = RegisterWindowMessageA("TEST_DIALOG_PING");

// A dialog in the system's style: members exchanged with its controls, handlers in a map.
class CSettingsDlg : public CDialog {
public:
    // Members are initialised before the constructor body runs, so m_template is already filled
    // here although it is declared last.
    CSettingsDlg() { InitModalIndirect(&m_template); }

    CString m_name;
    int m_agree = 0;
    int m_count = 0;
    int m_unit = 0;
    int m_radio = 0;
    std::vector<std::string> events;
    CComboBox m_unitList;

protected:
    // One function serves both directions: loading writes members to controls and saving reads
    // them back. The name comes last on purpose for the failure test, where the check box and the
    // count have been read before the length check fails. A DDV call must directly follow the DDX
    // call of its control, because a failure sends the focus to the control exchanged last.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, kUnit, m_unitList);
        DDX_Check(dx, kAgree, m_agree);
        DDX_Text(dx, kCount, m_count);
        DDX_CBIndex(dx, kUnit, m_unit);
        DDX_Radio(dx, kRadioFirst, m_radio);
        DDX_Text(dx, kNameEdit, m_name);
        DDV_MaxChars(dx, m_name, 5);
    }
    BOOL OnInitDialog() override {
        // The base call does the loading exchange, which also binds m_unitList, so it has to come
        // before anything that uses the controls. Returning TRUE leaves the initial focus to the
        // dialog manager, which puts it on the first tab stop, the name edit.
        CDialog::OnInitDialog();
        events.push_back("init");
        return TRUE;
    }
    void OnAgree() { events.push_back("agree clicked"); }
    // Reads the list through the bound member, so the event text also shows that the binding
    // works: picking "inch" gives index 1 and "unit 1".
    void OnUnitChange() { events.push_back("unit " + std::to_string(m_unitList.GetCurSel())); }
    void OnNameChange() { events.push_back("name changed"); }
    LRESULT OnPing(WPARAM w, LPARAM) {
        events.push_back("ping " + std::to_string(w));
        return 0;
    }
    LRESULT OnPosted(WPARAM w, LPARAM) {
        events.push_back("posted " + std::to_string(w));
        return 0;
    }
    DECLARE_MESSAGE_MAP()

private:
    DialogTemplate m_template = settingsTemplate();
};

// Notifications and messages without an entry here go on to CDialog's own map, which is how OK and
// Cancel still work.
BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
ON_BN_CLICKED(kAgree, &CSettingsDlg::OnAgree)
ON_CBN_SELCHANGE(kUnit, &CSettingsDlg::OnUnitChange)
ON_EN_CHANGE(kNameEdit, &CSettingsDlg::OnNameChange)
ON_REGISTERED_MESSAGE(gPingMessage, &CSettingsDlg::OnPing)
ON_MESSAGE(kPosted, &CSettingsDlg::OnPosted)
END_MESSAGE_MAP()

bool contains(const std::vector<std::string>& v, const std::string& s) {
    for (const std::string& e : v) {
        if (e == s)
            return true;
    }
    return false;
}

std::string text(HWND hwnd) {
    // Text longer than 127 bytes would be cut; the texts compared in these tests are far shorter.
    char buffer[128];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// The tests compare exact transcript sizes, so what one test scripted or showed must not carry
// over into the next.
class DialogClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        ScriptedUser::setStallTimeoutMs(2000);
    }
};

TEST_F(DialogClassesTest, ModalDialogRunsItsMapAndExchangesOnOk) {
    // The starting values differ from what the second step enters, so each comparison after
    // DoModal shows that the save took place. Unit 2 is "pt" and radio 1 is the second button.
    CSettingsDlg dlg;
    dlg.m_name = "abc";
    dlg.m_count = 12;
    dlg.m_unit = 2;
    dlg.m_radio = 1;
    // This message belongs to no window, so the modal loop must get past it and still go on to the
    // scripted steps.
    PostMessageA(nullptr, WM_APP + 3, 0, 0); // queued before the dialog exists
    // This step looks at the loaded controls before the next one changes them. The posted message
    // waits in the queue until the loop takes it, while the sent one is handled before
    // SendMessageA returns.
    ScriptedUser::whenIdle([&](HWND dialog) {
        // UpdateData(FALSE) at initialisation filled the controls.
        EXPECT_EQ(text(GetDlgItem(dialog, kNameEdit)), "abc");
        EXPECT_EQ(text(GetDlgItem(dialog, kCount)), "12");
        EXPECT_EQ(text(GetDlgItem(dialog, kUnit)), "pt");
        EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioSecond), BST_CHECKED);
        EXPECT_EQ(dlg.m_unitList.m_hWnd, GetDlgItem(dialog, kUnit)); // bound by DDX_Control
        PostMessageA(dialog, kPosted, 4, 0);
        SendMessageA(dialog, gPingMessage, 9, 0);
    });
    ScriptedUser::whenIdle([](HWND dialog) {
        ScriptedUser::clickItem(dialog, kAgree);
        ScriptedUser::choose(GetDlgItem(dialog, kUnit), "inch");
        ScriptedUser::type(GetDlgItem(dialog, kNameEdit), "xyz");
        // Without selecting the old "12" first, the typed digits would be added to it and not
        // replace it.
        ScriptedUser::selectAll(GetDlgItem(dialog, kCount));
        ScriptedUser::type(GetDlgItem(dialog, kCount), "40");
        ScriptedUser::clickItem(dialog, kRadioFirst);
        ScriptedUser::clickItem(dialog, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Presence is checked rather than order or number, since typing three letters can report a
    // change of the name more than once.
    for (const char* e : {"init", "posted 4", "ping 9", "agree clicked", "unit 1", "name changed"}) {
        SCOPED_TRACE(e);
        EXPECT_TRUE(contains(dlg.events, e));
    }
    EXPECT_EQ(dlg.m_agree, 1);
    EXPECT_EQ(dlg.m_count, 40);
    EXPECT_EQ(dlg.m_unit, 1);
    EXPECT_EQ(dlg.m_radio, 0);
    EXPECT_STREQ(dlg.m_name, "xyz"); // the edit had the focus with its text selected: typing replaced it
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_unitList.m_hWnd, nullptr); // detached when the window went
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 1u);
    EXPECT_EQ(tr[0].caption, "Settings");
    EXPECT_EQ(tr[0].answer, IDOK);
    MSG msg;
    // Empties the thread's queue so that nothing posted here is taken by the loop of a later test.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(DialogClassesTest, FailedExchangeShowsTheMessageAndLeavesEveryMemberUnchanged) {
    CSettingsDlg dlg;
    dlg.m_name = "ok";
    dlg.m_count = 3;
    // Starts as TRUE so that the check after DoModal fails if the step never ran or the exchange
    // succeeded.
    BOOL firstTry = TRUE;
    // Typing seven bytes fills the five allowed and gives two beeps. With "toolong" set by the
    // program, saving reads agree = 1 and count = 77, then fails on seven bytes against five, and
    // the members must show 0, 3 and "ok" again. The transcript then holds the dialog, the two
    // beeps and the message, four entries.
    ScriptedUser::whenIdle([&](HWND dialog) {
        // The loading exchange limited the name edit: typing stops at five bytes.
        ScriptedUser::type(GetDlgItem(dialog, kNameEdit), "1234567");
        EXPECT_EQ(text(GetDlgItem(dialog, kNameEdit)), "12345");
        // Text set by the program is not limited, so the check on saving still matters.
        SetDlgItemTextA(dialog, kNameEdit, "toolong");
        ScriptedUser::clickItem(dialog, kAgree);
        SetDlgItemTextA(dialog, kCount, "77");
        // Called directly and not through OK, so that the answer can be examined while the dialog
        // is still open.
        firstTry = dlg.UpdateData(TRUE);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kNameEdit)); // the failing control gets the focus
        ScriptedUser::clickItem(dialog, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(firstTry);
    EXPECT_STREQ(dlg.m_name, "ok");
    EXPECT_EQ(dlg.m_agree, 0); // exchanged before the failing check, and put back
    EXPECT_EQ(dlg.m_count, 3);
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 4u); // the dialog, a beep for each refused byte, the message
    EXPECT_EQ(tr[1].kind, TranscriptEntry::Kind::Beep);
    EXPECT_EQ(tr[2].kind, TranscriptEntry::Kind::Beep);
    EXPECT_EQ(tr[3].kind, TranscriptEntry::Kind::MessageBox);
    EXPECT_EQ(tr[3].text, "Enter no more than 5 characters.");
    EXPECT_EQ(tr[3].flags & MB_ICONMASK, MB_ICONEXCLAMATION);
}

TEST_F(DialogClassesTest, OkWithABadNumberKeepsTheDialogOpen) {
    CSettingsDlg dlg;
    // "4x" is not an integer, so the save fails and the default OK handling does not end the
    // dialog. The loop therefore goes on and becomes idle again, which lets the second step run;
    // had the dialog closed, the count would not become 8.
    ScriptedUser::whenIdle([](HWND dialog) {
        SetDlgItemTextA(dialog, kCount, "4x");
        ScriptedUser::clickItem(dialog, IDOK); // refused: the dialog stays
    });
    ScriptedUser::whenIdle([](HWND dialog) {
        SetDlgItemTextA(dialog, kCount, "8");
        ScriptedUser::clickItem(dialog, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_count, 8);
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(tr[1].text, "Enter an integer.");
}

// The host-link pattern: a window's creation sends a request to another window, whose handler
// answers with a second send before it returns.
UINT gRequest = RegisterWindowMessageA("TEST_PARAM_REQUEST");
UINT gResponse = RegisterWindowMessageA("TEST_PARAM_RESPONSE");

// Answers a request through a shared block of two 32-bit fields: the asker's window in field 0 and
// the answer in field 1. The message carries the block's handle in WPARAM, and the asker stays its
// owner.
class CHostWnd : public CWnd {
public:
    int unit = 3;

protected:
    LRESULT OnRequest(WPARAM w, LPARAM) {
        // A handle that names no live block locks to null; the request then ends without an
        // answer.
        auto* block = static_cast<int32_t*>(GlobalLock(reinterpret_cast<HGLOBAL>(w)));
        if (block == nullptr)
            return 0;
        // The step through uint32_t prevents sign extension: 0x80000001 held as int32_t would
        // otherwise widen to 0xFFFFFFFF80000001, which is another handle.
        HWND asker = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(block[0])));
        // The answer must be in the block before the nested send, because the asker reads field 1
        // while that send is still running.
        block[1] = unit;
        GlobalUnlock(reinterpret_cast<HGLOBAL>(w));
        ::SendMessageA(asker, gResponse, w, 0);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
ON_REGISTERED_MESSAGE(gRequest, &CHostWnd::OnRequest)
END_MESSAGE_MAP()

class CAskingWnd : public CWnd {
public:
    // Both start at -1, which the host does not answer. This one is copied inside OnCreate, so it
    // tells an answer that came in time from one that came after creation.
    int unitAtEndOfCreate = -1;
    int unit = -1;

protected:
    // Sends the request while the window is still being created. The chain is OnCreate, the host's
    // OnRequest, this object's OnResponse, and back here. It works only if the object is already
    // attached to its window during creation, since otherwise OnResponse could not be reached.
    // Answering -1 makes the creation fail.
    int OnCreate(LPCREATESTRUCT cs) {
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        // Eight bytes hold the two int32_t fields, and zeroing them leaves the answer field
        // defined before the host writes it.
        HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 8);
        auto* p = static_cast<int32_t*>(GlobalLock(block));
        // The handle is stored in four bytes, so the exchange relies on window handles that fit 32
        // bits.
        p[0] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_hWnd));
        GlobalUnlock(block);
        ::SendMessageA(::GetWindow(m_hWnd, GW_OWNER), gRequest, reinterpret_cast<WPARAM>(block), 0);
        // SendMessageA returns after the host's handler has finished, and that handler sent its
        // answer first, so unit is 3 by now. With a posted message it would still be -1.
        unitAtEndOfCreate = unit;
        // Freed here, after both handlers have released their locks; neither of them keeps the
        // handle.
        GlobalFree(block);
        return 0;
    }
    // Locks the same block a second time, after the host has unlocked it, and takes field 1.
    LRESULT OnResponse(WPARAM w, LPARAM) {
        auto* p = static_cast<int32_t*>(GlobalLock(reinterpret_cast<HGLOBAL>(w)));
        unit = p[1];
        GlobalUnlock(reinterpret_cast<HGLOBAL>(w));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAskingWnd, CWnd)
ON_WM_CREATE()
ON_REGISTERED_MESSAGE(gResponse, &CAskingWnd::OnResponse)
END_MESSAGE_MAP()

TEST_F(DialogClassesTest, CreationHandlerGetsTheNestedAnswerBeforeCreationEnds) {
    // The host has to exist first. As the asker is a popup, the window passed as its parent
    // becomes its owner, and that is where OnCreate finds it through GW_OWNER.
    CHostWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    CAskingWnd asker;
    ASSERT_TRUE(asker.CreateEx(0, nullptr, "asker", WS_POPUP, 0, 0, 50, 50, host.m_hWnd, nullptr));
    EXPECT_EQ(asker.unitAtEndOfCreate, 3);
    EXPECT_EQ(CWnd::FromHandlePermanent(asker.m_hWnd), &asker);
    asker.DestroyWindow();
    EXPECT_EQ(asker.m_hWnd, nullptr);
    host.DestroyWindow();
}

// A control class that polices its own input through reflected notifications.
class CUpperEdit : public CEdit {
public:
    int updates = 0;
    // True only while the base class processes a typed character, which lets OnUpdate tell typing
    // from text set by the program.
    bool typing = false;

protected:
    // The edit reports EN_UPDATE from within the base call, so the flag must be set before that
    // call and cleared after it.
    void OnChar(UINT ch, UINT repeat, UINT flags) {
        typing = true;
        CEdit::OnChar(ch, repeat, flags);
        typing = false;
    }
    // Typing '!' after "ab" gives "ab!" with the caret at 3. The mark is removed, the text is
    // written back as "ab", and the caret goes to 2, so the following 'c' lands at the end.
    void OnUpdate() {
        if (!typing)
            return;
        ++updates;
        CString t;
        GetWindowText(t);
        if (t.Find('!') >= 0) {
            // Writing the text moves the caret to the start: keep it where the user was.
            int start = 0, end = 0;
            // The selection must be read before the text is replaced, as the replacement loses it.
            GetSel(start, end);
            t.Remove('!');
            // With the flag down, an update raised by the replacement itself returns at once.
            // Otherwise it would be counted and could enter this function again.
            typing = false;
            SetWindowText(t);
            typing = true;
            SetSel(start - 1, end - 1);
        }
    }
    DECLARE_MESSAGE_MAP()
};
// The edit sends EN_UPDATE to its parent; the reflect entry is what brings it back to the
// control's own object.
BEGIN_MESSAGE_MAP(CUpperEdit, CEdit)
ON_WM_CHAR()
ON_CONTROL_REFLECT(EN_UPDATE, &CUpperEdit::OnUpdate)
END_MESSAGE_MAP()

TEST_F(DialogClassesTest, ReflectedNotificationsReachTheControlObject) {
    DialogTemplate t = settingsTemplate();
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t));
    dlg.ShowWindow(SW_SHOW);
    CUpperEdit edit;
    // Attaches the object to a control that the template has already created; from here on its
    // messages pass through CUpperEdit's map first.
    ASSERT_TRUE(edit.SubclassDlgItem(kNameEdit, &dlg));
    ScriptedUser::type(edit.m_hWnd, "ab!c");
    // One update for each of the four typed characters, the '!' included; the rewrite without it
    // adds none.
    EXPECT_EQ(edit.updates, 4);
    EXPECT_EQ(text(edit.m_hWnd), "abc");
    edit.SetWindowText("set!"); // not typed: left alone
    EXPECT_EQ(edit.updates, 4);
    EXPECT_EQ(text(edit.m_hWnd), "set!");
    dlg.DestroyWindow();
    EXPECT_EQ(edit.m_hWnd, nullptr);
}

// An application whose main window records what its pre-translation sees; it takes
// WM_APP + 2 there, so that message must never reach its handler.
class CMainWindow : public CWnd {
public:
    std::vector<UINT> seen;
    std::vector<UINT> handled;
    // Answering TRUE takes the message out of the loop before dispatch, so it ends up in seen and
    // not in handled.
    BOOL PreTranslateMessage(MSG* msg) override {
        seen.push_back(msg->message);
        return msg->message == WM_APP + 2;
    }

protected:
    LRESULT OnApp(WPARAM, LPARAM) {
        handled.push_back(WM_APP + 1);
        return 0;
    }
    // Mapped although it should not run: if the taken message were dispatched after all, its
    // number would appear in handled and break the comparison.
    LRESULT OnApp2(WPARAM, LPARAM) {
        handled.push_back(WM_APP + 2);
        return 0;
    }
    LRESULT OnApp3(WPARAM, LPARAM) {
        handled.push_back(WM_APP + 3);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainWindow, CWnd)
ON_MESSAGE(WM_APP + 1, &CMainWindow::OnApp)
ON_MESSAGE(WM_APP + 2, &CMainWindow::OnApp2)
ON_MESSAGE(WM_APP + 3, &CMainWindow::OnApp3)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    // The name given here is the caption the test expects on the message box, which gets none of
    // its own.
    CTestApp() : CWinApp("Test App") {}
    CMainWindow main;
    INT_PTR dialogResult = 0;
    int boxAnswer = 0;
    // Prepares the window and the first step and then returns, because the step needs the run loop
    // that starts afterwards. Returning FALSE would end the application without entering that
    // loop.
    BOOL InitInstance() override {
        if (!main.CreateEx(0, nullptr, "Test Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 100,
                           nullptr, nullptr)) {
            return FALSE;
        }
        m_pMainWnd = &main;
        ::PostMessageA(main.m_hWnd, WM_APP + 1, 0, 0);
        ScriptedUser::whenIdle([this](HWND) {
            // Inside the run loop: a modal dialog, then a message box, each with a message posted
            // to the main window while they wait.
            CSettingsDlg dlg;
            // Queued before DoModal, which blocks. The Cancel click is put off to yet another idle
            // moment, so the dialog's loop has to take WM_APP + 2 from the queue before the dialog
            // closes.
            ScriptedUser::whenIdle([this](HWND dialog) {
                ::PostMessageA(main.m_hWnd, WM_APP + 2, 0, 0);
                ScriptedUser::whenIdle([](HWND d) { ScriptedUser::clickItem(d, IDCANCEL); });
                (void)dialog;
            });
            dialogResult = dlg.DoModal();
            ::PostMessageA(main.m_hWnd, WM_APP + 3, 0, 0);
            // WM_APP + 3 is still queued when the box opens, so it is the box's own loop that must
            // pass it to the pre-translation. No step is scripted for the box, and the test
            // expects IDOK from it.
            boxAnswer = AfxMessageBox("Saved.", MB_OKCANCEL);
            ::PostQuitMessage(7);
        });
        return TRUE;
    }
};

TEST_F(DialogClassesTest, PreTranslateSeesRunLoopAndModalLoopMessages) {
    CTestApp app;
    // Constructing the object makes it the current application. AfxWinMain gets no application
    // argument and depends on this.
    ASSERT_EQ(AfxGetApp(), &app);
    // The result is the code given to PostQuitMessage in the last part of the step.
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 7);
    EXPECT_EQ(app.dialogResult, IDCANCEL);
    EXPECT_EQ(app.boxAnswer, IDOK);
    for (UINT m : {WM_APP + 1, WM_APP + 2, WM_APP + 3}) {
        SCOPED_TRACE(m);
        bool found = false;
        for (UINT s : app.main.seen)
            found = found || s == m;
        EXPECT_TRUE(found);
    }
    // Seen first, then handled, unless the pre-translation took it.
    EXPECT_EQ(app.main.handled, (std::vector<UINT>{WM_APP + 1, WM_APP + 3}));
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(tr[1].caption, "Test App");
    EXPECT_EQ(tr[1].text, "Saved.");
    app.main.DestroyWindow();
}

// A modeless dialog with a page inside it, as a scan dialog holds its setting pages: Enter and
// Escape typed on a page's control press the outer dialog's default button and its Cancel.
class COuterDlg : public CDialog {
public:
    // The overrides below write here and do not call the base class, so the dialog stays open
    // after Return and Escape can be tried on it too.
    std::vector<std::string> log;

protected:
    void OnOK() override { log.push_back("ok"); }
    void OnCancel() override { log.push_back("cancel"); }
};

// Has no handlers of its own: a key that ended at the page would go to CDialog's defaults and
// leave no entry in the outer log.
class CInnerPage : public CDialog {};

class CPagedApp : public CWinApp {
public:
    CPagedApp() : CWinApp("Paged App") {}
    COuterDlg outer;
    CInnerPage page;
    // Builds the outer dialog first because the page is created as its child. The idle step then
    // plays both keys and ends the run loop with code 3.
    BOOL InitInstance() override {
        DialogTemplate o;
        o.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        o.caption = "Outer";
        o.cx = 200;
        o.cy = 160;
        o.items = {item(IDOK, "Button", "Scan", WS_TABSTOP | BS_DEFPUSHBUTTON),
                   item(IDCANCEL, "Button", "Close", WS_TABSTOP)};
        if (!outer.CreateIndirect(o))
            return FALSE;
        m_pMainWnd = &outer;
        DialogTemplate p;
        // WS_CHILD puts the page inside the outer dialog, and DS_CONTROL lets the dialog manager
        // treat the page's controls as part of the dialog around it.
        p.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
        p.cx = 120;
        p.cy = 60;
        p.items = {item(kAgree, "Button", "agree", WS_TABSTOP | BS_AUTOCHECKBOX),
                   item(kCount, "Edit", "", WS_TABSTOP)};
        if (!page.CreateIndirect(p, &outer))
            return FALSE;
        ::SetWindowPos(page.m_hWnd, nullptr, 0, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ScriptedUser::whenIdle([this](HWND) {
            // Return is pressed on the check box and Escape in the edit, so the keys are tried
            // from two kinds of control, neither of them a push button.
            for (UINT key : {VK_RETURN, VK_ESCAPE}) {
                ::SetFocus(::GetDlgItem(page.m_hWnd, key == VK_RETURN ? kAgree : kCount));
                ScriptedUser::pressKey(nullptr, key);
                MSG msg;
                // The run loop is busy with this step, so the step pumps the queue itself in the
                // same order: pre-translation first, then dispatch of what it did not take.
                // Pre-translation is where a key can become a dialog command.
                while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    if (!PreTranslateMessage(&msg)) {
                        ::TranslateMessage(&msg);
                        ::DispatchMessageA(&msg);
                    }
                }
            }
            ::PostQuitMessage(3);
        });
        return TRUE;
    }
};

TEST_F(DialogClassesTest, EnterAndEscapeOnAPageReachTheDialogAroundIt) {
    CPagedApp app;
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 3);
    // Comparing the whole log also rules out a key that is reported twice.
    EXPECT_EQ(app.outer.log, (std::vector<std::string>{"ok", "cancel"}));
    app.page.DestroyWindow();
    app.outer.DestroyWindow();
}

// A dialog that may move itself while it initialises.
class CPlacedDlg : public CDialog {
public:
    CPlacedDlg(CWnd* owner, POINT moveTo) : m_moveTo(moveTo) { InitModalIndirect(&m_template, owner); }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // A negative x means staying where the framework puts the dialog. A move made here must
        // survive the centring, so the third case expects exactly (20, 30).
        if (m_moveTo.x >= 0)
            SetWindowPos(nullptr, m_moveTo.x, m_moveTo.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }

private:
    POINT m_moveTo;
    DialogTemplate m_template = settingsTemplate();
};

TEST_F(DialogClassesTest, AModalDialogOpensCentredOverItsOwnerAndOnTheScreen) {
    // A fixed size makes the bounds below independent of the machine that runs the test.
    sdui::setScreenSize(1280, 1024);
    struct Case {
        const char* reason;
        RECT owner;
        POINT moveTo; // x < 0: the dialog does not move itself
        const char* expect;
    };
    // The first owner's centre is (650, 500), and the dialog's must match it. The second owner's
    // centre is (1140, 900), 140 from the right edge and 84 above the work area's bottom at 984,
    // so a dialog wider than 280 or higher than 168 pixels has to be shifted to fit.
    const Case cases[] = {
        {"centred over its owner", {300, 200, 1000, 800}, {-1, -1}, "centred"},
        {"an owner at the screen's corner: kept on the work area", {1000, 800, 1280, 1000}, {-1, -1}, "fits"},
        {"a dialog that places itself stays there", {300, 200, 1000, 800}, {20, 30}, "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, c.owner.left,
                                     c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                                     nullptr, nullptr, nullptr, nullptr);
        CPlacedDlg dlg(CWnd::FromHandle(owner), c.moveTo);
        RECT r{};
        // The rectangle is read inside the loop, since the window no longer exists when DoModal
        // returns.
        ScriptedUser::whenIdle([&](HWND dialog) {
            GetWindowRect(dialog, &r);
            EndDialog(dialog, IDCANCEL);
        });
        dlg.DoModal();
        const std::string expect = c.expect;
        if (expect == "moved") {
            EXPECT_EQ(r.left, 20);
            EXPECT_EQ(r.top, 30);
        } else {
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.right, 1280);
            EXPECT_LE(r.bottom, 1024 - 40);
        }
        if (expect == "centred") {
            // One pixel of tolerance covers the halves lost in integer division when a width or
            // height is odd.
            EXPECT_NEAR((r.left + r.right) / 2, (c.owner.left + c.owner.right) / 2, 1);
            EXPECT_NEAR((r.top + r.bottom) / 2, (c.owner.top + c.owner.bottom) / 2, 1);
        }
        DestroyWindow(owner);
    }
    sdui::setScreenSize(0, 0);
}

// A modeless dialog whose OK handler waits in a loop of its own, in which the dialog is destroyed
// (its owner closes it), and then goes on with its work as the handler was written to.
class CGoneDuringOkDlg : public CSettingsDlg {
public:
    std::function<void()> nestedStep;
    int updated = -1; // what the exchange after the loop answered
    int commandsAfter = 0;

protected:
    // Does not call the base class, so the window goes away only through nestedStep. UpdateData
    // then runs on an object whose m_hWnd is null and has to answer FALSE without touching the
    // members.
    void OnOK() override {
        nestedStep();
        updated = UpdateData(TRUE);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The command that starts OnOK arrives while the window is attached and is not counted;
        // only one that comes after the destruction is.
        if (m_hWnd == nullptr)
            ++commandsAfter;
        return CSettingsDlg::OnCommand(wParam, lParam);
    }
};

TEST_F(DialogClassesTest, ADialogDestroyedUnderItsOkHandlerIsNotExchangedWithOrSentToAfterwards) {
    struct Case {
        const char* how;
        bool byKey; // Return through the dialog manager, else the button's click
    } cases[] = {{"Return", true}, {"click", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CGoneDuringOkDlg dlg;
        dlg.m_name = "kept";
        dlg.m_count = 5;
        DialogTemplate t = settingsTemplate();
        ASSERT_TRUE(dlg.CreateIndirect(t, nullptr));
        const HWND dialog = dlg.m_hWnd;
        dlg.ShowWindow(SW_SHOW);
        // Both new values would pass the exchange, three bytes and a valid integer, so "kept" and
        // 5 surviving shows that no exchange took place, not that a check refused it.
        SetDlgItemTextA(dialog, kNameEdit, "new");
        SetDlgItemTextA(dialog, kCount, "9");
        // The handle is captured by value because dlg.m_hWnd becomes null during the loop, while
        // the comparison with msg.hwnd still needs it.
        dlg.nestedStep = [dialog] {
            PostMessageA(dialog, WM_CLOSE, 0, 0); // taken as a destroy by the loop below
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The close message is intercepted before dispatch, so the window is destroyed
                // directly and the dialog's usual closing path through Cancel is not used.
                if (msg.message == WM_CLOSE && msg.hwnd == dialog)
                    DestroyWindow(dialog);
                else
                    DispatchMessageA(&msg);
            }
        };
        if (c.byKey) {
            SetFocus(GetDlgItem(dialog, kCount));
            MSG key{};
            key.hwnd = GetDlgItem(dialog, kCount);
            key.message = WM_KEYDOWN;
            key.wParam = VK_RETURN;
            // The dialog is destroyed inside this call, by way of the default button and OnOK, and
            // the key must still be reported as handled.
            EXPECT_TRUE(IsDialogMessageA(dialog, &key));
            key.message = WM_CHAR;
            key.wParam = '\r';
            IsDialogMessageA(dialog, &key); // the key's character comes to a dialog that is gone
            key.message = WM_KEYUP;
            IsDialogMessageA(dialog, &key);
        } else {
            // Imitates the button's own notification, with the control's handle in LPARAM, and so
            // reaches OnOK without the dialog manager.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        }
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_EQ(dlg.updated, FALSE) << "a dialog that is gone has no controls to exchange with";
        EXPECT_STREQ(dlg.m_name, "kept");
        EXPECT_EQ(dlg.m_count, 5);
        // A message sent to the gone window reaches no handler of the object.
        EXPECT_EQ(SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0), 0);
        // Covers the message just sent as well as anything the dialog manager might have sent on
        // its own after the window went.
        EXPECT_EQ(dlg.commandsAfter, 0);
        EXPECT_TRUE(ScriptedUser::transcript().empty()) << "no exchange message was shown";
        // The next pass also expects an empty transcript, and the fixture's SetUp runs once for
        // the whole test, not for each case.
        ScriptedUser::reset();
    }
}

} // namespace
