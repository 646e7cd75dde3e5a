#pragma once
// The reading method page: magnification (100 %, a fixed ratio, a zoom percentage, or automatic
// to an output size) and the width erased at every edge.

#include "netsource/ui/CPageCommon.h"

class CPageInput : public CPageCommon {
public:
    explicit CPageInput(CMainDlg* mainDialog) : CPageCommon(mainDialog) {}
    BOOL Create() override;
    bool SaveToSettings(bool validate) override;
    void FillDefaults(CFavoriteInfo* record) override;
    void ReadControls(CFavoriteInfo* record) override;
    void ApplyFavorite(const CFavoriteInfo& record) override;
    bool ResetToDefaults() override;
    void OnUnitChanged() override;
    /// Enables the controls of the chosen magnification (the main dialog's page refresh).
    void EnableByMagnification();

protected:
    BOOL OnInitDialog() override;
    void OnMagnification();
    void OnFixedList();
    void OnAutoList();
    void OnZoomKillFocus();
    void OnEdgeEraseChange();
    DECLARE_MESSAGE_MAP()

private:
    // The page base's Create with a template is for the page itself.
    using CPageCommon::Create;
    void StoreStates();
    int SpinPosition() const;
    int m_nLastMagnification = -1, m_nLastFixed = -1, m_nLastZoom = -1, m_nLastAuto = -1;
    double m_dLastEdge = -1.0;
};
