#pragma once
// The source's own scan dialog: a modeless dialog over the application's window that holds the
// scan settings in force, shows the three setting pages, the prescan preview with its rulers,
// the paper place, the favourites and the connection button, and starts prescans and scans
// through its data source. It also owns the link to the host application: the registered
// messages and the 520-byte scan-argument block through which the host gives its length unit.
//
// Layout and scan-area geometry live in CMainDlg_layout.cpp, the favourite list in
// CMainDlg_favorites.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netsource/core/CScanDialogLink.h"
#include "netsource/ui/CFavoriteInfo.h"
#include "netsource/ui/CLengthEdit.h"
#include "netsource/ui/CPreview.h"
#include "netsource/ui/CScale.h"
#include "netsource/ui/ScanSettings.h"
#include "netsource/ui/COwnerDrawButton.h"
#include "netsource/ui/CCloseButton.h"
#include "netsource/ui/CImageListView.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CTabCtrl.h"

class CDataSource;
class CPageBasic;
class CPageQuality;
class CPageInput;

/// The scan-argument block the dialog sends the host: 520 bytes, zero-filled.
struct SCANARGUMENTDETAILS {
    uint32_t hWnd; ///< the dialog's window (a 32-bit handle)
    uint8_t reserved[512];
    int32_t nUnit; ///< written by the host: 1 mm, 2 inch, 3 pt, 4 Q
};
static_assert(sizeof(SCANARGUMENTDETAILS) == 520, "the scan-argument block is 520 bytes");

/// The four registered messages both programs use.
struct HostMessages {
    UINT scanMessage, paramRequest, paramResponse, enableProgress;
    static const HostMessages& Get();
};

class CMainDlg : public CDialog, public CScanDialogLink, public CLengthOwner {
public:
    /// Tools of the preview.
    enum Tool : int { kArrow = 1025, kZoomIn = 1009, kZoomOut = 1010, kHand = 1013 };

    explicit CMainDlg(CWnd* parent = nullptr);
    ~CMainDlg() override;
    static CMainDlg* Instance() { return sMainDlg; }

    void SetDataSource(CDataSource* source);
    CDataSource* DataSource() const { return m_pDataSource; }

    // CScanDialogLink
    bool Open(HWND parent) override;
    bool HasWindow() const override { return m_hWnd != nullptr; }
    void Show() override;
    void Destroy() override;
    void Enable(bool enable) override;
    bool IsEnabled() const override;
    void Hold(bool hold) override;
    bool IsHeld() const override { return m_bHeld; }
    void SetScanButtonText(const std::string& text) override;
    bool IsDialogMessage(MSG* message) override;
    bool IsHandling() const override { return m_nHandling > 0; }
    void OnCtrlKeyDown() override;
    void OnCtrlKeyUp() override;
    bool HasPrescanImage() const override { return m_nPrescanState == 2; }
    HGLOBAL PrescanDib() const override;
    bool IsPlatenGlass() const override { return m_Settings.PaperPlace == 0; }
    void DiscardPreview() override;
    CScanArea GetScanArea() const override;
    CScanProgress* CreateProgress(bool prescan, CScanJob* job) override;
    void ShowCancelNotice(bool show) override;
    void ShowMessage(const std::string& text) override;
    /// The list's status goes after the dialog's title while the list waits.
    void ShowListStatus(const std::string& text) override;
    void OnJobReturned() override;

    // CLengthOwner
    int GetUnit() const override { return m_nUnit; }
    int GetResolution() const override { return m_nResolution; }
    void OnLengthChanged(int controlId) override;
    double GetClampedAreaValue(int controlId) override;

    // Operations of the pages and the preview.
    int GetPaperPlace() const;
    int GetColorModeIndex() const;
    void UpdatePageStates();
    void OnPageValuesChanged();
    void SaveSettings();
    void SetPaperPlace(bool platen);
    ScanSettings& Settings() { return m_Settings; }
    int SaveOption() const { return m_nSaveOption; }
    int PhotoOption() const { return m_nPhotoOption; }
    void SetResolution(int dpi) { m_nResolution = dpi; }
    int Tool() const { return m_nTool; }
    /// The button of a tool (the lens button for both lens tools).
    const COwnerDrawButton& ToolButton(int tool) const {
        return tool == kZoomIn || tool == kZoomOut ? m_LensButton
               : tool == kHand                     ? m_HandButton
                                                   : m_ArrowButton;
    }
    CPreview& Preview() { return m_Preview; }
    const CCloseButton& CloseButton() const { return m_CloseButton; }
    const CImageListView& ImageListView() const { return m_ImageListView; }
    CPageBasic* BasicPage() const { return m_pPageBasic; }
    CPageQuality* QualityPage() const { return m_pPageQuality; }
    CPageInput* InputPage() const { return m_pPageInput; }
    const std::string& ScannerName() const { return m_strScannerName; }
    std::vector<CFavoriteInfo*>* Favorites() const { return m_pFavorites.get(); }

    // Scan area (pixels at the resolution) and its geometry.
    int m_nAreaTop = 0, m_nAreaLeft = 0, m_nAreaWidth = 0, m_nAreaHeight = 0;
    /// Image pixels per unit at the resolution: mm r/25.4, inch r, pt r/72, Q r/25.4×0.25, else 1.
    double GetPixelsPerUnit() const;
    static double PixelsPerUnit(int unit, int dpi);
    void GetPreviewOrigin(int* x, int* y) const;
    int GetReadableWidthPixels() const;
    int GetReadableHeightPixels() const;
    /// The readable width or height in `unit` (pixels for any other unit).
    double GetReadableWidthIn(int unit) const;
    double GetReadableHeightIn(int unit) const;
    void ShowAreaInUnit();
    void PushAreaToPreview();
    void InvalidateRulers();
    void FitAreaToPrescanImage();
    void UpdateSizeText();
    /// The size text for an area of `pixels` in the colour mode: "%d.%.1d K" or "%.1f M".
    static std::string SizeText(unsigned long long pixels, int colorMode);

    void OnUnitChangedPages();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    /// Close (2) follows the dialog's own enabled state (below).
    void OnEnable(BOOL enable);
    void OnClose();
    BOOL OnQueryEndSession();
    void OnSize(UINT type, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    LRESULT OnGetParamResponse(WPARAM wParam, LPARAM lParam);
    LRESULT OnEnableProgress(WPARAM wParam, LPARAM lParam);
    void OnSelchangeTab(NMHDR* header, LRESULT* result);
    void OnPrescanButton();
    void OnServer();
    void OnResetToStandard();
    void OnAbout();
    void OnPlatenGlass();
    void OnDocumentFeeder();
    void OnArrowTool();
    void OnLensTool();
    void OnHandTool();
    void OnUnitChange();
    void OnFavoriteSelChange();
    void OnFavoriteSave();
    void OnFavoriteList();
    void OnNothing() {}
    DECLARE_MESSAGE_MAP()

private:
    friend class CMainDlgTestAccess;
    void OnPrescan();
    void Scan();
    /// Makes sure the scanner name is known before a Prescan or Scan, asking the server when it is
    /// not; false when the work goes no further: the list failed (its message shown), the server
    /// offers no scanner (string 22052 shown) or the dialog was closed meanwhile.
    bool FindScanner();
    /// Asks the server for its scanners (the first becomes the scanner name) with the windows live
    /// meanwhile. A list that could not be had is told in one message, the one that says what
    /// failed. False when the list failed or the dialog was closed while it asked.
    bool LoadIitList();
    /// While Scan or Prescan works, or a transfer the application asked for (the job is on the
    /// stack, the windows live), a close or cancel of the dialog cancels the job and is done once
    /// the work has returned; true when deferred.
    bool DeferWhileBusy();
    bool IsJobCallRunning() const;
    /// Closes the dialog when a close was deferred.
    void CloseIfAsked();
    void CopySettingsToDataSource(bool prescan);
    bool IsDestinationPresent() const;
    bool IsDuziRuVovHost() const;
    void LoadConnectionSettings();
    void SaveConnectionSettings();
    void LoadScanSettings();
    void SetPreviewImage(const void* lockedDib);
    void SelectTool(int tool);
    void FreeRequestBlock();
    // Favourites.
    void BuildBuiltInFavorites();
    void LoadFavoriteList(const char* nameToSelect);
    void DeleteFavorites();

    static CMainDlg* sMainDlg;

    int m_nResolution = 200;
    int m_nUnit = 0;
    ScanSettings m_Settings;
    CScale m_HScale, m_VScale;
    CPreview m_Preview;
    int m_nValidationRequest = 0;
    int m_nPrescanState = 0;
    int m_nTool = kArrow;
    CDataSource* m_pDataSource = nullptr;
    CPageBasic* m_pPageBasic = nullptr;
    CPageQuality* m_pPageQuality = nullptr;
    CPageInput* m_pPageInput = nullptr;
    std::unique_ptr<std::vector<CFavoriteInfo*>> m_pFavorites;
    int m_nSaveOption = -1;
    int m_nPhotoOption = -1;
    int m_nMinWidth = 0, m_nMinHeight = 0;
    int m_nRefCx = 0, m_nRefCy = 0;
    CTabCtrl m_Tab;
    CComboBox m_FavoriteList;
    std::string m_strScannerName;
    CButton m_ServerButton, m_StorageButton, m_ScanButton;
    COwnerDrawButton m_ArrowButton, m_LensButton, m_HandButton;
    CCloseButton m_CloseButton;
    // Scan and Prescan while the dialog is disabled: held disabled, with the states they had.
    bool m_bActionsHeld = false;
    bool m_bActionEnabled[2] = {false, false};
    // While a job's end is worked: the controls taken out of use, Close left to the person.
    bool m_bHeld = false;
    std::vector<HWND> m_HeldControls;
    CImageListView m_ImageListView;
    CComboBox m_UnitList;
    int m_nBusy = 0;
    int m_nHandling = 0;           // messages of the window being worked, nested ones counted
    bool m_bCloseAsked = false;    // the dialog was closed while it or a transfer was busy
    unsigned m_nMessagesShown = 0; // the scan job's messages shown over the dialog so far
    HWND m_hParentWindow = nullptr;
    HGLOBAL m_hRequestBlock = nullptr; ///< the block of a request the host has not answered
    class CCancelDlg* m_pCancelDlg = nullptr;
};
