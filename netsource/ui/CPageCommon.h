#pragma once
// The base of the main dialog's setting pages: a modeless child dialog that fills and reads its
// lists, check boxes, radio groups, spins and length fields through option tables, converts
// lengths between millimetres and the dialog's unit, checks typed ranges, and asks before a
// change discards the held prescan image.
//
// Contract of every page towards the main dialog: Create(); SaveToSettings(validate) writes the
// option values and the lengths in millimetres into the dialog's scan settings; FillDefaults,
// ReadControls and ApplyFavorite work on favourite records in list positions; ResetToDefaults
// puts every control back (false when the user keeps the preview).

#include <string>

#include "netsource/ui/OptionTables.h"
#include "platform/mfc/CDialog.h"

class CMainDlg;
class CFavoriteInfo;

class CPageCommon : public CDialog {
public:
    explicit CPageCommon(CMainDlg* mainDialog);
    /// Creates the page from its template as a modeless child of parent, or of the main dialog when parent
    /// is null.
    BOOL Create(UINT templateId, CWnd* parent = nullptr) override;
    virtual BOOL Create() = 0;

    virtual bool SaveToSettings(bool validate) = 0;
    virtual void FillDefaults(CFavoriteInfo* record) = 0;
    virtual void ReadControls(CFavoriteInfo* record) = 0;
    virtual void ApplyFavorite(const CFavoriteInfo& record) = 0;
    virtual bool ResetToDefaults() = 0;
    virtual void UpdateControls() {}
    virtual void OnUnitChanged() {}

    // Shared operations on the page's controls.
    int FillCombo(int listId, const OptionTable& table);
    void SelectDefault(int listId, const OptionTable& table);
    void CheckDefault(int checkId, const OptionTable& table);
    void CheckDefaultRadio(int firstId, int lastId, const OptionTable& table);
    void CheckRadio(int firstId, int lastId, int position);
    int GetRadioIndex(int firstId, int lastId) const;
    int GetComboIndex(int listId) const;
    void SetComboIndex(int listId, int position);
    double GetEditNumber(int editId) const;
    void SetEditLength(int editId, double number);
    double FromMM(double millimetres) const;
    double ToMM(double length) const;
    static int LoadStringInt(unsigned id);
    static double LoadStringNumber(unsigned id);
    void InitSpin(int spinId, int labelId, unsigned minId, unsigned maxId, unsigned positionId,
                  unsigned formatId);
    void InitLengthField(int editId, int labelId, unsigned minId, unsigned maxId, unsigned defaultId,
                         unsigned formatId);
    /// True when minimum <= mm <= maximum (limits in millimetres); else message 453 with the texts
    /// of the two ids, the focus on the field, false.
    bool ValidateRange(int editId, double millimetres, unsigned minId, unsigned maxId, unsigned minTextId,
                       unsigned maxTextId);

    /// True when the change may go on; asks string 464 while a prescan image is held, and on Yes
    /// ends the held job and discards the preview.
    bool ConfirmDiscardPreview();
    bool ConfirmComboChange(int listId, int previous);
    bool ConfirmCheckChange(int checkId, int previous);
    bool ConfirmRadioChange(int firstId, int lastId, int previous);
    bool ConfirmSpinChange(int spinId, int previous);
    bool ConfirmEditChange(int editId, double previousNumber);

    int GetPaperPlace() const;
    int GetColorModeIndex() const;
    void UpdatePageStates();
    void NotifyValuesChanged();

    /// The unit's row of a limits table: ids for mm, inch, pt, Q are `mmId + 10 × unit`.
    unsigned UnitRow(unsigned mmId) const;

protected:
    // The dialog's other Create forms, for the pages; callers use the page's own.
    using CDialog::Create;
    void PostNcDestroy() override;
    /// The page's own controls must not end it: Enter and Escape do nothing.
    void OnOK() override {}
    void OnCancel() override {}

    CMainDlg* m_pMainDlg;
};
