// Where a person's clicks land in windows of the class library: the tabs and the pages of a
// property sheet, and a window made from a static that handles the mouse itself (a preview).

#include "platform/mfc/afxwin.h"
#include "platform/ui/ScriptedUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mouse_routing {
namespace {

using sdui::ScriptedUser;

constexpr UINT kGeneral = 143;
constexpr UINT kJpeg = 141;
constexpr int kStartup = 1017;
constexpr int kQuality = 1002;

POINT centreOf(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(MouseRoutingTest, ClicksReachTheSheetsTabsAndTheControlsOfItsPages) {
    ScriptedUser::reset();
    ScriptedUser::setStallTimeoutMs(2000);
    CPropertySheet sheet("環境設定");
    CPropertyPage general(kGeneral);
    CPropertyPage jpeg(kJpeg);
    sheet.AddPage(&general);
    sheet.AddPage(&jpeg);
    ScriptedUser::whenIdle([&](HWND dialog) {
        // The check box of the first page lies over the tab control's body.
        HWND startup = ::GetDlgItem(general.m_hWnd, kStartup);
        EXPECT_EQ(ScriptedUser::windowAt(dialog, centreOf(startup)), startup);
        ScriptedUser::clickAt(dialog, centreOf(startup));
        EXPECT_EQ(::SendMessageA(startup, BM_GETCHECK, 0, 0), BST_CHECKED);

        // A click on the second tab opens its page.
        HWND tab = sheet.GetTabControl()->m_hWnd;
        RECT second{};
        ASSERT_TRUE(::SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
        POINT at{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
        ::ClientToScreen(tab, &at);
        ScriptedUser::clickAt(dialog, at);
        EXPECT_EQ(sheet.GetActivePage(), &jpeg);
        EXPECT_FALSE(general.IsWindowVisible());

        // The combo box of that page opens its list on a click.
        HWND quality = ::GetDlgItem(jpeg.m_hWnd, kQuality);
        RECT box{};
        ::GetWindowRect(quality, &box);
        ScriptedUser::clickAt(dialog, POINT{box.left + 10, box.top + 8});
        EXPECT_NE(::SendMessageA(quality, CB_GETDROPPEDSTATE, 0, 0), 0);
        ScriptedUser::clickItem(dialog, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    ScriptedUser::reset();
}

class CClickedView : public CWnd {
public:
    int presses = 0;

protected:
    void OnLButtonDown(UINT, CPoint) { ++presses; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClickedView, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class CQuietLabel : public CWnd {
protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CQuietLabel, CWnd)
END_MESSAGE_MAP()

TEST(MouseRoutingTest, AStaticThatHandlesTheMouseItselfTakesItsClicks) {
    HWND top = ::CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    CWnd parent;
    parent.Attach(top);
    CClickedView view;
    ASSERT_TRUE(view.CreateEx(0, "Static", "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 110),
                              &parent, 1026));
    CQuietLabel label;
    ASSERT_TRUE(
        label.CreateEx(0, "Static", "label", WS_CHILD | WS_VISIBLE, CRect(150, 10, 250, 110), &parent, 1027));
    EXPECT_EQ(ScriptedUser::windowAt(top, centreOf(view.m_hWnd)), view.m_hWnd);
    ScriptedUser::clickAt(top, centreOf(view.m_hWnd));
    EXPECT_EQ(view.presses, 1);
    EXPECT_EQ(ScriptedUser::windowAt(top, centreOf(label.m_hWnd)), top)
        << "a plain label lets clicks through";
    view.DestroyWindow();
    label.DestroyWindow();
    parent.Detach();
    ::DestroyWindow(top);
}

} // namespace
} // namespace mouse_routing
