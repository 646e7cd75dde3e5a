#include "platform/mfc/afxwin.h"
#include "platform/ui/ScriptedUser.h"

#include <gtest/gtest.h>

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
    Settings settings;
    settings.name = "scanner";
    CPropertySheet sheet("環境設定");
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    CGeneralPage general(&settings);
    CJpegPage jpeg(&settings);
    sheet.AddPage(&general);
    sheet.AddPage(&jpeg);
    ScriptedUser::whenIdle(
        [&](HWND dialog) {
            EXPECT_EQ(::GetDlgItem(dialog, ID_APPLY_NOW), nullptr); // no Apply button was asked for
            EXPECT_NE(::GetDlgItem(dialog, IDOK), nullptr);
            CTabCtrl* tab = sheet.GetTabControl();
            ASSERT_EQ(tab->GetItemCount(), 2);
            EXPECT_EQ(sheet.GetActivePage(), &general);
            EXPECT_EQ(jpeg.m_hWnd, nullptr); // not opened yet
            // The first page shows the settings.
            EXPECT_EQ(general.IsDlgButtonChecked(kStartup), BST_UNCHECKED);
            CString text;
            general.GetDlgItemText(kGeneralName, text);
            EXPECT_STREQ(text, "scanner");
            ScriptedUser::clickItem(general.m_hWnd, kStartup);
            ::SetDlgItemTextA(general.m_hWnd, kGeneralName, "much too long");
            ScriptedUser::clickItem(dialog, IDOK); // refused: the page's check fails
        },
        "環境設定");
    ScriptedUser::whenIdle([&](HWND dialog) {
        ::SetDlgItemTextA(general.m_hWnd, kGeneralName, "short");
        ScriptedUser::clickItem(dialog, IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(settings.startup, 1);
    EXPECT_STREQ(settings.name, "short");
    EXPECT_EQ(settings.quality, 1); // the JPEG page was never opened
    const std::vector<std::string> expected = {"general opened", "general stored"};
    EXPECT_EQ(log, expected);
    std::vector<sdui::TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u); // the sheet and the message of the failed check
    EXPECT_EQ(tr[0].caption, "環境設定");
    EXPECT_EQ(tr[0].answer, IDOK);
    EXPECT_EQ(tr[1].text, "Enter no more than 8 characters.");
}

TEST_F(PropertySheetTest, TabsOpenPagesLeavingAPageExchangesItAndCancelStoresNothing) {
    Settings settings;
    CPropertySheet sheet("Preferences");
    CGeneralPage general(&settings);
    CJpegPage jpeg(&settings);
    sheet.AddPage(&general);
    sheet.AddPage(&jpeg);
    ScriptedUser::whenIdle([&](HWND dialog) {
        EXPECT_NE(::GetDlgItem(dialog, ID_APPLY_NOW), nullptr);
        ScriptedUser::clickItem(general.m_hWnd, kStartup);
        EXPECT_TRUE(ScriptedUser::choose(sheet.GetTabControl()->m_hWnd, "JPEG"));
        EXPECT_EQ(general.m_startup, 1); // leaving the page read its controls
        EXPECT_EQ(sheet.GetActivePage(), &jpeg);
        EXPECT_FALSE(general.IsWindowVisible());
        CComboBox list;
        ASSERT_TRUE(list.Attach(::GetDlgItem(jpeg.m_hWnd, kQuality)));
        EXPECT_EQ(list.GetCount(), 4);
        EXPECT_EQ(list.GetCurSel(), 1); // shows the setting
        ScriptedUser::choose(list.m_hWnd, 3);
        list.Detach();
        ScriptedUser::clickItem(dialog, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(settings.startup, 0);
    EXPECT_EQ(settings.quality, 1);
    const std::vector<std::string> expected = {"general opened", "jpeg opened"};
    EXPECT_EQ(log, expected);
}

} // namespace
