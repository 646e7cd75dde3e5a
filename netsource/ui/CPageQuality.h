#pragma once
// The image quality page: density, contrast, saturation, sharpness, document type, background
// removal, bleed-through prevention and photographic paper.

#include "netsource/ui/CPageCommon.h"

class CPageQuality : public CPageCommon {
public:
    explicit CPageQuality(CMainDlg* mainDialog) : CPageCommon(mainDialog) {}
    BOOL Create() override;
    bool SaveToSettings(bool validate) override;
    void FillDefaults(CFavoriteInfo* record) override;
    void ReadControls(CFavoriteInfo* record) override;
    void ApplyFavorite(const CFavoriteInfo& record) override;
    bool ResetToDefaults() override;
    void UpdateControls() override;

protected:
    BOOL OnInitDialog() override;
    void OnListChange(int index);
    void OnCheckChange(int index);
    void OnBrightness() { OnListChange(0); }
    void OnContrast() { OnListChange(1); }
    void OnSaturation() { OnListChange(2); }
    void OnSharpness() { OnListChange(3); }
    void OnImageMode() { OnListChange(4); }
    void OnBackground() { OnCheckChange(0); }
    void OnBleedthrough() { OnCheckChange(1); }
    void OnPhotographs() { OnCheckChange(2); }
    DECLARE_MESSAGE_MAP()

private:
    // The page base's Create with a template is for the page itself.
    using CPageCommon::Create;
    void StoreStates();
    int m_nLastList[5] = {-1, -1, -1, -1, -1};
    int m_nLastCheck[3] = {-1, -1, -1};
};
