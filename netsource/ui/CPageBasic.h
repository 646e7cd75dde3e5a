#pragma once
// The basic settings page: colour mode, resolution, input size with a custom width and height,
// the scan area on the platen glass, and the scan face and mixed sizes of the document feeder.
// The area fields, the main dialog's area in pixels and the preview frame move together.

#include "netsource/ui/CLengthEdit.h"
#include "netsource/ui/CPageCommon.h"

class CPageBasic : public CPageCommon {
public:
    explicit CPageBasic(CMainDlg* mainDialog) : CPageCommon(mainDialog) {}
    BOOL Create() override;

    bool SaveToSettings(bool validate) override;
    void FillDefaults(CFavoriteInfo* record) override;
    void ReadControls(CFavoriteInfo* record) override;
    void ApplyFavorite(const CFavoriteInfo& record) override;
    bool ResetToDefaults() override;
    void UpdateControls() override;
    void OnUnitChanged() override;

    void OnAreaEditChanged(int controlId);
    double GetClampedAreaValue(int controlId);
    void ShowAreaInUnit();
    void PushAreaToPreview();
    void EnableArea(bool enable);
    /// The main dialog's resolution in dots per inch for a resolution code (2 and unknown: 400).
    static int ResolutionDpi(int code);
    /// The allowed maximum of an area field: the readable size minus the opposite field.
    double AreaLimit(int controlId);

protected:
    BOOL OnInitDialog() override;
    void OnColorModeChange();
    void OnResolutionChange();
    void OnSizeChange();
    void OnCustomHeightChange();
    void OnCustomWidthChange();
    void OnCustomLengthKillFocus();
    void OnAreaKillFocus(int controlId);
    void OnAreaTopKillFocus() { OnAreaKillFocus(1031); }
    void OnAreaLeftKillFocus() { OnAreaKillFocus(1030); }
    void OnAreaWidthKillFocus() { OnAreaKillFocus(1032); }
    void OnAreaHeightKillFocus() { OnAreaKillFocus(1033); }
    void OnScanFace();
    void OnMixed();
    DECLARE_MESSAGE_MAP()

private:
    // The page base's Create with a template is for the page itself.
    using CPageCommon::Create;
    void StoreStates();
    CLengthEdit* AreaEdit(int controlId);
    double ReadableIn(bool width) const;

    CLengthEdit m_Top, m_Left, m_Width, m_Height;
    int m_nLastColor = -1, m_nLastResolution = -1, m_nLastSize = -1, m_nLastFace = -1, m_nLastMixed = -1;
    double m_dLastHeight = -1.0, m_dLastWidth = -1.0;
};
