#include "platform/mfc/afxwin.h"
#include "platform/base/SystemInfo.h"
#include "platform/ui/ScriptedUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sdui::ScriptedUser;

constexpr UINT kGeneral = 143;
constexpr UINT kJpeg = 141;
constexpr int kStartup = 1017;
constexpr int kQuality = 1002;
constexpr int kGeneralName = 1003;

struct Settings {
    int startup = 0;
    int quality = 1;
    CString name;
};

std::vector<std::string>* gLog = nullptr;

class CGeneralPage : public CPropertyPage {
public:
    explicit CGeneralPage(Settings* s) : CPropertyPage(kGeneral), m_settings(s) {}
    int m_startup = 0;
    CString m_name;

protected:
    BOOL OnInitDialog() override {
        m_startup = m_settings->startup;
        m_name = m_settings->name;
        gLog->push_back("general opened");
        return CPropertyPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Check(dx, kStartup, m_startup);
        DDX_Text(dx, kGeneralName, m_name);
        DDV_MaxChars(dx, m_name, 8);
    }
    void OnOK() override {
        gLog->push_back("general stored");
        m_settings->startup = m_startup;
        m_settings->name = m_name;
    }

private:
    Settings* m_settings;
};

class CJpegPage : public CPropertyPage {
public:
    explicit CJpegPage(Settings* s) : CPropertyPage(kJpeg), m_settings(s) {}
    int m_quality = 0;

protected:
    BOOL OnInitDialog() override {
        m_quality = m_settings->quality;
        gLog->push_back("jpeg opened");
        return CPropertyPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* dx) override { DDX_CBIndex(dx, kQuality, m_quality); }
    void OnOK() override {
        gLog->push_back("jpeg stored");
        m_settings->quality = m_quality;
    }

private:
    Settings* m_settings;
};

/// A sheet of the general page and the JPEG page over one set of settings.
struct TwoPageSheet {
    explicit TwoPageSheet(const char* caption, DWORD flags = 0) : sheet(caption) {
        sheet.m_psh.dwFlags |= flags;
        sheet.AddPage(&general);
        sheet.AddPage(&jpeg);
    }
    Settings settings;
    CPropertySheet sheet;
    CGeneralPage general{&settings};
    CJpegPage jpeg{&settings};
};

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        ScriptedUser::setStallTimeoutMs(2000);
        gLog = &log;
    }
    std::vector<std::string> log;
};

TEST_F(PropertySheetTest, OnlyOpenedPagesStoreAndABadPageKeepsTheSheetOpen) {
    TwoPageSheet pages("環境設定", PSH_NOAPPLYNOW);
    pages.settings.name = "scanner";
    ScriptedUser::whenIdle(
        [&](HWND dialog) {
            EXPECT_EQ(::GetDlgItem(dialog, ID_APPLY_NOW), nullptr); // no Apply button was asked for
            EXPECT_NE(::GetDlgItem(dialog, IDOK), nullptr);
            CTabCtrl* tab = pages.sheet.GetTabControl();
            ASSERT_EQ(tab->GetItemCount(), 2);
            EXPECT_EQ(pages.sheet.GetActivePage(), &pages.general);
            EXPECT_EQ(pages.jpeg.m_hWnd, nullptr); // not opened yet
            // The first page shows the settings.
            EXPECT_EQ(pages.general.IsDlgButtonChecked(kStartup), BST_UNCHECKED);
            CString text;
            pages.general.GetDlgItemText(kGeneralName, text);
            EXPECT_STREQ(text, "scanner");
            ScriptedUser::clickItem(pages.general.m_hWnd, kStartup);
            ::SetDlgItemTextA(pages.general.m_hWnd, kGeneralName, "much too long");
            ScriptedUser::clickItem(dialog, IDOK); // refused: the page's check fails
        },
        "環境設定");
    ScriptedUser::whenIdle([&](HWND dialog) {
        ::SetDlgItemTextA(pages.general.m_hWnd, kGeneralName, "short");
        ScriptedUser::clickItem(dialog, IDOK);
    });
    EXPECT_EQ(pages.sheet.DoModal(), IDOK);
    EXPECT_EQ(pages.settings.startup, 1);
    EXPECT_STREQ(pages.settings.name, "short");
    EXPECT_EQ(pages.settings.quality, 1); // the JPEG page was never opened
    const std::vector<std::string> expected = {"general opened", "general stored"};
    EXPECT_EQ(log, expected);
    std::vector<sdui::TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u); // the sheet and the message of the failed check
    EXPECT_EQ(tr[0].caption, "環境設定");
    EXPECT_EQ(tr[0].answer, IDOK);
    EXPECT_EQ(tr[1].text, "Enter no more than 8 characters.");
}

TEST_F(PropertySheetTest, TabsOpenPagesLeavingAPageExchangesItAndCancelStoresNothing) {
    TwoPageSheet pages("Preferences");
    ScriptedUser::whenIdle([&](HWND dialog) {
        EXPECT_NE(::GetDlgItem(dialog, ID_APPLY_NOW), nullptr);
        ScriptedUser::clickItem(pages.general.m_hWnd, kStartup);
        EXPECT_TRUE(ScriptedUser::choose(pages.sheet.GetTabControl()->m_hWnd, "JPEG"));
        EXPECT_EQ(pages.general.m_startup, 1); // leaving the page read its controls
        EXPECT_EQ(pages.sheet.GetActivePage(), &pages.jpeg);
        EXPECT_FALSE(pages.general.IsWindowVisible());
        CComboBox list;
        ASSERT_TRUE(list.Attach(::GetDlgItem(pages.jpeg.m_hWnd, kQuality)));
        EXPECT_EQ(list.GetCount(), 4);
        EXPECT_EQ(list.GetCurSel(), 1); // shows the setting
        ScriptedUser::choose(list.m_hWnd, 3);
        list.Detach();
        ScriptedUser::clickItem(dialog, IDCANCEL);
    });
    EXPECT_EQ(pages.sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(pages.settings.startup, 0);
    EXPECT_EQ(pages.settings.quality, 1);
    const std::vector<std::string> expected = {"general opened", "jpeg opened"};
    EXPECT_EQ(log, expected);
}

TEST_F(PropertySheetTest, TheSheetsButtonsSpeakTheUiLanguage) {
    const struct {
        LANGID language;
        const char* cancel;
        const char* apply;
    } cases[] = {{0x0409, "Cancel", "&Apply"}, {0x0411, "キャンセル", "適用(&A)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancel);
        SdSetUILanguage(c.language);
        Settings settings;
        CPropertySheet sheet("Preferences");
        CGeneralPage general(&settings);
        sheet.AddPage(&general);
        std::string cancel, apply;
        ScriptedUser::whenIdle([&](HWND dialog) {
            char text[64] = {};
            ::GetDlgItemTextA(dialog, IDCANCEL, text, sizeof text);
            cancel = text;
            ::GetDlgItemTextA(dialog, ID_APPLY_NOW, text, sizeof text);
            apply = text;
            ScriptedUser::clickItem(dialog, IDCANCEL);
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(apply, c.apply);
    }
    SdSetUILanguage(0);
}

/// An application whose run loop shows a modal window, as a program shows its settings sheet from
/// a command: the modal loop's messages then pass the application's pre-translation too.
class CSheetApp : public CWinApp {
public:
    explicit CSheetApp(std::function<void()> show) : CWinApp("Sheet App"), m_show(std::move(show)) {}
    CWnd main;
    BOOL InitInstance() override {
        if (!main.CreateEx(0, nullptr, "Sheet Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 100,
                           nullptr, nullptr))
            return FALSE;
        m_pMainWnd = &main;
        ScriptedUser::whenIdle([this](HWND) {
            m_show();
            ::PostQuitMessage(0);
        });
        return TRUE;
    }

private:
    std::function<void()> m_show;
};

/// A Tab key typed into a sheet (with its modifiers) and what the sheet shows after it.
struct TabStep {
    UINT modifiers;
    int after;
};

/// Shows the sheet and types the steps' keys one at a time, each once the sheet is idle again:
/// `prepare(dialog, i)` runs before key i (it puts the keyboard where the key goes), `observe(dialog)`
/// after each key, then Cancel ends the sheet. What was observed after each key is each step's `after`.
void expectAfterEachTab(CPropertySheet& sheet, const std::vector<TabStep>& steps,
                        const std::function<void(HWND, size_t)>& prepare,
                        const std::function<int(HWND)>& observe) {
    std::vector<int> seen;
    auto press = [&](HWND dialog, size_t i) {
        prepare(dialog, i);
        EXPECT_TRUE(ScriptedUser::pressKey(nullptr, VK_TAB, steps[i].modifiers));
    };
    INT_PTR result = 0;
    CSheetApp app([&] {
        ScriptedUser::whenIdle([&](HWND dialog) { press(dialog, 0); }, "環境設定");
        for (size_t i = 0; i < steps.size(); ++i) {
            ScriptedUser::whenIdle([&, i](HWND dialog) {
                seen.push_back(observe(dialog));
                if (i + 1 < steps.size())
                    press(dialog, i + 1);
                else
                    ScriptedUser::clickItem(dialog, IDCANCEL);
            });
        }
        result = sheet.DoModal();
    });
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
    app.main.DestroyWindow();
    EXPECT_EQ(result, IDCANCEL);
    std::vector<int> expected;
    for (const TabStep& step : steps)
        expected.push_back(step.after);
    EXPECT_EQ(seen, expected);
}

// Ctrl+Tab and Ctrl+Shift+Tab typed where the keyboard is, on a control of a page: the sheet turns
// its pages, round, as its tab would; the page's own keyboard handling does not take the key.
TEST_F(PropertySheetTest, CtrlTabOnAPagesControlTurnsThePages) {
    TwoPageSheet pages("環境設定");
    // Each key from the first control of the page shown; after it, the page shown.
    expectAfterEachTab(
        pages.sheet, {{FCONTROL, 1}, {FCONTROL, 0}, {FCONTROL | FSHIFT, 1}, {FCONTROL | FSHIFT, 0}},
        [&](HWND, size_t) {
            ::SetFocus(::GetNextDlgTabItem(pages.sheet.GetActivePage()->m_hWnd, nullptr, FALSE));
        },
        [&](HWND) { return pages.sheet.GetActiveIndex(); });
}

// Tab from the tab strip goes through the page shown, then to OK and Cancel, and round; Shift+Tab
// goes back the same way, and after Ctrl+Tab through the new page.
TEST_F(PropertySheetTest, TabGoesFromTheTabsThroughThePageThenToTheButtons) {
    TwoPageSheet pages("環境設定", PSH_NOAPPLYNOW);
    // From the tab strip; after each key, the control with the keyboard.
    const std::vector<TabStep> steps = {
        {0, kStartup},
        {0, kGeneralName},
        {0, IDOK},
        {0, IDCANCEL},
        {0, AFX_IDC_TAB_CONTROL},
        {FSHIFT, IDCANCEL},
        {FSHIFT, IDOK},
        {FSHIFT, kGeneralName},
        {FSHIFT, kStartup},
        {FSHIFT, AFX_IDC_TAB_CONTROL},
        {FCONTROL, AFX_IDC_TAB_CONTROL}, // the JPEG page; the strip keeps the keyboard
        {0, kQuality},
        {0, IDOK},
    };
    expectAfterEachTab(
        pages.sheet, steps,
        [](HWND dialog, size_t i) {
            if (i == 0)
                ::SetFocus(::GetDlgItem(dialog, AFX_IDC_TAB_CONTROL));
        },
        [](HWND) { return ::GetDlgCtrlID(::GetFocus()); });
}

// Enter and Escape typed on a page's control end the sheet as its OK and Cancel buttons do.
TEST_F(PropertySheetTest, EnterAndEscapeOnAPagesControlEndTheSheet) {
    const struct {
        UINT key;
        INT_PTR result;
        int stored; // the page's value in the settings afterwards
    } cases[] = {{VK_RETURN, IDOK, 1}, {VK_ESCAPE, IDCANCEL, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Settings settings;
        CPropertySheet sheet("環境設定");
        CGeneralPage general(&settings);
        sheet.AddPage(&general);
        INT_PTR result = 0;
        bool ended = false;
        CSheetApp app([&] {
            ScriptedUser::whenIdle(
                [&](HWND) {
                    ScriptedUser::clickItem(general.m_hWnd, kStartup);
                    ::SetFocus(::GetDlgItem(general.m_hWnd, kStartup));
                    EXPECT_TRUE(ScriptedUser::pressKey(nullptr, c.key));
                },
                "環境設定");
            // Only a sheet the key left open is closed from here, by the other button.
            ScriptedUser::whenIdle(
                [&](HWND dialog) { ScriptedUser::clickItem(dialog, c.result == IDOK ? IDCANCEL : IDOK); },
                "環境設定");
            result = sheet.DoModal();
            ended = true;
        });
        EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
        app.main.DestroyWindow();
        EXPECT_TRUE(ended);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(settings.startup, c.stored);
        ScriptedUser::reset();
        ScriptedUser::setStallTimeoutMs(2000);
    }
}

} // namespace
