#include "platform/mfc/afxwin.h"
#include "platform/ui/ScriptedUser.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

using sdui::DialogItemTemplate;
using sdui::DialogTemplate;
using sdui::ScriptedUser;

constexpr int kPrescan = 1029;
constexpr int kTool = 1011;
constexpr int kStatus = 1204;

DialogItemTemplate control(int id, const char* cls, const char* text, DWORD style, short y) {
    DialogItemTemplate it;
    it.id = id;
    it.className = cls;
    it.text = text;
    it.style = WS_VISIBLE | style;
    it.x = 8;
    it.y = y;
    it.cx = 60;
    it.cy = 14;
    return it;
}

DialogTemplate mainTemplate() {
    DialogTemplate t;
    t.caption = "Scan";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 200;
    t.cy = 120;
    t.items = {control(kPrescan, "Button", "Prescan", WS_TABSTOP | BS_DEFPUSHBUTTON, 8),
               control(kTool, "Button", "Lens", BS_OWNERDRAW, 26)};
    return t;
}

DialogTemplate progressTemplate() {
    DialogTemplate t;
    t.caption = "Processing";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 120;
    t.cy = 60;
    t.items = {control(kStatus, "Static", "", 0, 8), control(IDCANCEL, "Button", "Cancel", WS_TABSTOP, 30)};
    return t;
}

// An owner-drawn tool button that records the draw requests it gets.
class CToolButton : public CButton {
public:
    std::vector<std::pair<UINT, UINT>> draws; // action, state
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        draws.push_back({dis->itemAction, dis->itemState});
        CDC* dc = CDC::FromHandle(dis->hDC);
        bool down = (dis->itemState & ODS_SELECTED) != 0;
        dc->FillSolidRect(&dis->rcItem, ::GetSysColor(COLOR_BTNFACE));
        dc->Draw3dRect(&dis->rcItem, ::GetSysColor(down ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT),
                       ::GetSysColor(down ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
    }
};

class CProgress : public CDialog {
public:
    bool* cancelled = nullptr;
    void OnCancel() override {
        *cancelled = true;
        DestroyWindow();
    }
};

class CMainPanel : public CDialog {
public:
    int prescans = 0;
    CToolButton tool;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kTool, tool); }
    void OnPrescan() { ++prescans; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainPanel, CDialog)
ON_BN_CLICKED(kPrescan, &CMainPanel::OnPrescan)
END_MESSAGE_MAP()

TEST(JobAndMenuTest, UserCancelsAProgressDialogWhileAJobPumpsMessages) {
    ScriptedUser::reset();
    CMainPanel panel;
    DialogTemplate mt = mainTemplate();
    ASSERT_TRUE(panel.CreateIndirect(mt));

    // The job: disable the panel, show the progress dialog, poll with message pumping.
    bool cancelled = false;
    panel.EnableWindow(FALSE);
    CProgress progress;
    progress.cancelled = &cancelled;
    DialogTemplate pt = progressTemplate();
    ASSERT_TRUE(progress.CreateIndirect(pt, &panel));
    ScriptedUser::whenIdle([](HWND dialog) { ScriptedUser::clickItem(dialog, IDCANCEL); }, "Processing");
    HWND prescan = ::GetDlgItem(panel.m_hWnd, kPrescan);
    // A click reaching the disabled panel's button does nothing.
    ::PostMessageA(prescan, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::PostMessageA(prescan, WM_LBUTTONUP, 0, 0);
    int polls = 0;
    MSG msg;
    while (!cancelled && ++polls < 1000) {
        if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(progress.m_hWnd, nullptr);
    EXPECT_EQ(panel.prescans, 0);
    // Clicks still queued when the job ends.
    ::PostMessageA(prescan, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::PostMessageA(prescan, WM_LBUTTONUP, 0, 0);

    // Ending the job: the panel comes back and the clicks made meanwhile are dropped.
    panel.EnableWindow(TRUE);
    int dropped = 0;
    while (::PeekMessageA(&msg, prescan, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
        ++dropped;
    EXPECT_EQ(dropped, 2);
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
    EXPECT_EQ(panel.prescans, 0);

    // The owner-drawn button is asked to draw its pressed state while held, and released after.
    panel.tool.draws.clear();
    panel.tool.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    {
        CClientDC dc(&panel.tool);
        EXPECT_EQ(dc.GetPixel(0, 0), ::GetSysColor(COLOR_3DDKSHADOW)); // drawn pressed
        EXPECT_EQ(dc.GetPixel(3, 3), ::GetSysColor(COLOR_BTNFACE));
    }
    panel.tool.SendMessage(WM_LBUTTONUP, 0, 0);
    // No key was used in the panel: its keyboard cues are hidden, which the button is told too.
    const UINT noCues = ODS_NOACCEL | ODS_NOFOCUSRECT;
    const std::vector<std::pair<UINT, UINT>> expected = {{ODA_SELECT, ODS_SELECTED | noCues},
                                                         {ODA_SELECT, noCues}};
    EXPECT_EQ(panel.tool.draws, expected);
    CClientDC after(&panel.tool);
    EXPECT_EQ(after.GetPixel(0, 0), ::GetSysColor(COLOR_BTNHIGHLIGHT)); // drawn up again
    panel.DestroyWindow();
}

class CFrame : public CWnd {
public:
    std::vector<std::string> events;

protected:
    int OnCreate(LPCREATESTRUCT cs) {
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        CMenu* system = GetSystemMenu(FALSE);
        if (system != nullptr) {
            system->AppendMenu(MF_SEPARATOR);
            system->AppendMenu(MF_STRING, 16, "About...");
        }
        return 0;
    }
    void OnSysCommand(UINT id, LPARAM lParam) {
        if (id >= 16 && id <= 31) {
            events.push_back("about from system menu");
            return;
        }
        CWnd::OnSysCommand(id, lParam);
    }
    void OnExit() { events.push_back("exit"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFrame, CWnd)
ON_WM_CREATE()
ON_WM_SYSCOMMAND()
ON_COMMAND(32772, &CFrame::OnExit)
END_MESSAGE_MAP()

TEST(JobAndMenuTest, FrameWithRegisteredClassMenuBarAndSystemMenu) {
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    CMenu file;
    ASSERT_TRUE(file.CreatePopupMenu());
    file.AppendMenu(MF_STRING, 32772, "E&xit");
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), "&File");

    LPCSTR cls = AfxRegisterWndClass(0);
    EXPECT_EQ(AfxRegisterWndClass(0), cls); // the same settings, the same class
    CFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, cls, "Frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 300,
                               100, nullptr, bar.m_hMenu));
    EXPECT_EQ(frame.GetMenu()->m_hMenu, bar.m_hMenu);
    EXPECT_TRUE(ScriptedUser::chooseMenuCommand(frame.m_hWnd, 16));
    EXPECT_TRUE(ScriptedUser::chooseMenuCommand(frame.m_hWnd, 32772));
    // The frame's close box reaches the default handling, which destroys the window.
    EXPECT_TRUE(ScriptedUser::closeWindow(frame.m_hWnd));
    EXPECT_EQ(frame.m_hWnd, nullptr);
    const std::vector<std::string> expected = {"about from system menu", "exit"};
    EXPECT_EQ(frame.events, expected);
}

class CResizable : public CDialog {
public:
    std::vector<std::pair<int, int>> sizes;

protected:
    void OnSize(UINT type, int cx, int cy) {
        CDialog::OnSize(type, cx, cy);
        sizes.push_back({cx, cy});
    }
    void OnGetMinMaxInfo(MINMAXINFO* info) {
        info->ptMinTrackSize = POINT{250, 150};
        CDialog::OnGetMinMaxInfo(info);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CResizable, CDialog)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

TEST(JobAndMenuTest, UserResizingHonoursTheMinimumTrackingSize) {
    DialogTemplate t = mainTemplate();
    t.style |= WS_THICKFRAME;
    CResizable dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t));
    dlg.sizes.clear();
    ASSERT_TRUE(ScriptedUser::resize(dlg.m_hWnd, 100, 400));
    CRect r;
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 250); // held at the minimum the dialog asked for
    EXPECT_EQ(r.Height(), 400);
    CRect client;
    dlg.GetClientRect(&client);
    ASSERT_EQ(dlg.sizes.size(), 1u);
    EXPECT_EQ(dlg.sizes[0],
              std::make_pair(static_cast<int>(client.Width()), static_cast<int>(client.Height())));
    dlg.DestroyWindow();
}

// A label drawing itself in its own colour over whatever lies below (a null brush).
class CColourLabel : public CStatic {
public:
    UINT asked = 0;

protected:
    HBRUSH CtlColor(CDC* dc, UINT ctlColor) {
        asked = ctlColor;
        dc->SetTextColor(RGB(255, 0, 0));
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColourLabel, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

TEST(JobAndMenuTest, StaticsPaintTheirTextInTheColoursTheirObjectChooses) {
    DialogTemplate t = progressTemplate();
    t.items[0].text = "Version 1.0";
    DialogItemTemplate plain = control(1205, "Static", "Plain", 0, 50);
    t.items.push_back(plain);
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t));
    CColourLabel label;
    ASSERT_TRUE(label.SubclassDlgItem(kStatus, &dlg));
    for (int id : {kStatus, 1205}) {
        ::InvalidateRect(::GetDlgItem(dlg.m_hWnd, id), nullptr, TRUE);
        ::UpdateWindow(::GetDlgItem(dlg.m_hWnd, id));
    }
    EXPECT_EQ(label.asked, CTLCOLOR_STATIC);
    // Pixels nearer the colour than the background inside the first glyphs ("Ve", "Pl"): the ink.
    const auto inkOf = [](CClientDC& dc, COLORREF colour, COLORREF background) {
        const auto distance = [](COLORREF a, COLORREF b) {
            return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                   std::abs(GetBValue(a) - GetBValue(b));
        };
        int n = 0;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 14; ++x) {
                const COLORREF c = dc.GetPixel(x, y);
                n += distance(c, colour) < distance(c, background);
            }
        }
        return n;
    };
    CClientDC labelDc(&label);
    EXPECT_GT(inkOf(labelDc, RGB(255, 0, 0), RGB(255, 255, 255)), 5);
    EXPECT_EQ(labelDc.GetPixel(0, 0), RGB(255, 255, 255)); // the null brush left the surface as it was
    CClientDC plainDc(dlg.GetDlgItem(1205));
    EXPECT_GT(inkOf(plainDc, RGB(0, 0, 0), ::GetSysColor(COLOR_BTNFACE)), 5); // default text colour
    for (int x = 0; x < 14; ++x) {
        const COLORREF c = plainDc.GetPixel(x, 7);
        EXPECT_EQ(GetRValue(c), GetGValue(c)) << "grey ink only, none of the label's red";
    }
    EXPECT_EQ(plainDc.GetPixel(0, 0), ::GetSysColor(COLOR_BTNFACE)); // default background
    dlg.DestroyWindow();
}

} // namespace
