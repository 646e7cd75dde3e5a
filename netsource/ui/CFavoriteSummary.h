#pragma once
// The favourite list dialog: every favourite with its comment and its settings (marked where they
// differ from the standard settings), deletion, and import and export of favourite files. The
// records it deletes or imports change the main dialog's list at once; the files themselves are
// deleted by the main dialog after OK.

#include <string>
#include <vector>

#include "netsource/ui/CFavoriteInfo.h"
#include "netsource/ui/CFavoriteTreeCtrl.h"
#include "platform/mfc/CDialog.h"

/// One line of the settings tree: its depth, its text, and whether it differs from the base.
struct SettingsTreeRow {
    int depth;
    std::string text;
    bool marked;
};

/// The settings of `record` as tree lines under the three page titles; with `base`, a line is
/// marked when its field differs. `photoOption` shows the photographic-paper line; the lengths are
/// shown in `unit` (a LengthUnit, as the main dialog's unit list chooses it).
std::vector<SettingsTreeRow> BuildSettingsTree(const CFavoriteInfo& record, const CFavoriteInfo* base,
                                               bool photoOption, int unit);

class CFavoriteSummary : public CDialog {
public:
    CFavoriteSummary(std::vector<CFavoriteInfo*>* favorites, const std::string& selectedName,
                     bool photoOption, int unit, CWnd* parent);
    INT_PTR DoModal() override;
    const std::string& GetSelectedName() const { return m_strSelectedName; }
    /// Files of the favourites deleted in the dialog, to delete after OK.
    const std::vector<std::string>& FilesToDelete() const { return m_FilesToDelete; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelchangeList();
    void OnDelete();
    void OnImportFile();
    void OnExportFile();
    DECLARE_MESSAGE_MAP()

private:
    int Selected() const;
    void ClearTree();
    void ShowSettingsTree(const CFavoriteInfo& record, const CFavoriteInfo* base);
    /// Appends the favourite of this file of the favourite folder to the list and selects it.
    void AddImported(const std::string& path);
    /// Takes the file off the files to delete: it holds a favourite again.
    void KeepFile(const std::string& path);
    static bool SamePath(const std::string& a, const std::string& b);

    std::vector<CFavoriteInfo*>* m_pFavorites;
    std::vector<std::string> m_FilesToDelete;
    std::string m_strSelectedName;
    bool m_bPhotoOption;
    int m_nUnit;
    CFavoriteTreeCtrl m_Tree;
    sdui::DialogTemplate m_Template;
};
