// The main dialog's favourite list: the two built-in entries, the favourite files, and the save
// and list dialogs.

#include <cstdio>

#include "common/LogWriter.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/ui/CFavoriteStorage.h"
#include "netsource/ui/CFavoriteSummary.h"
#include "netsource/ui/CMainDlg.h"
#include "netsource/ui/CPageBasic.h"
#include "netsource/ui/CPageInput.h"
#include "netsource/ui/CPageQuality.h"
#include "netsource/ui/SettingsFiles.h"
#include "resources/netsource/resource.h"

namespace {

// Keeps the favourites as a vector of owned records with the combo box beside it. Entries 0
// (current settings) and 1 (standard) are built in memory, and records loaded from files or newly
// saved follow them. A combo position is used directly as an index into the vector, so both must
// keep the same order. Choosing an entry passes its record to the setting pages and the paper
// place, while saving reads the pages back into a record and writes its file. A rebuild has to
// empty the combo box, delete the records, build the two entries and then load the files, in that
// order.
constexpr unsigned kFavoriteNotWritten = 22053;

// Calls f on the pages in the order basic, quality, input, skipping a page that is null or has no
// window, so a record keeps what it already held for a skipped page.
template <typename F> void forEachPage(CPageCommon* basic, CPageCommon* quality, CPageCommon* input, F f) {
    for (CPageCommon* page : {basic, quality, input})
        if (page != nullptr && page->m_hWnd != nullptr)
            f(page);
}

} // namespace

void CMainDlg::BuildBuiltInFavorites() {
    // An existing vector is left untouched, so fresh built-in entries need DeleteFavorites first.
    if (m_pFavorites)
        return;
    m_pFavorites = std::make_unique<std::vector<CFavoriteInfo*>>();
    auto* current = new CFavoriteInfo;
    current->MakeCurrentSettings();
    forEachPage(m_pPageBasic, m_pPageQuality, m_pPageInput,
                [current](CPageCommon* p) { p->ReadControls(current); });
    auto* standard = new CFavoriteInfo;
    standard->MakeStandard();
    forEachPage(m_pPageBasic, m_pPageQuality, m_pPageInput,
                [standard](CPageCommon* p) { p->FillDefaults(standard); });
    // Set after the pages have filled the records, so 0 wins over any paper place they wrote;
    // OnFavoriteSelChange turns 0 into SetPaperPlace(true).
    current->Settings.PaperPlace = 0;
    standard->Settings.PaperPlace = 0;
    m_pFavorites->push_back(current);
    m_pFavorites->push_back(standard);
}

// The vector holds raw pointers, so the records are deleted one by one before it is dropped. The
// null vector left behind is what lets BuildBuiltInFavorites run again.
void CMainDlg::DeleteFavorites() {
    if (!m_pFavorites)
        return;
    for (CFavoriteInfo* record : *m_pFavorites)
        delete record;
    m_pFavorites.reset();
}

// Appends to the vector and then adds every record to the combo box, so it expects just the
// built-in entries in the first and nothing in the second.
void CMainDlg::LoadFavoriteList(const char* nameToSelect) {
    // Joined directly to the pattern and the file names, so the folder must end with a separator.
    const std::string folder = GetFavoriteFolder(true);
    WIN32_FIND_DATAA found{};
    HANDLE search = ::FindFirstFileA((folder + "*" + CFavoriteInfo::Extension()).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            auto* record = new CFavoriteInfo;
            record->Load(folder + found.cFileName);
            m_pFavorites->push_back(record);
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    for (const CFavoriteInfo* record : *m_pFavorites)
        m_FavoriteList.AddString(record->GetName().c_str());
    int selected = -1;
    if (nameToSelect != nullptr) {
        // Standard is the fallback when no name matches. The loop runs to the end, so of equal
        // names at 2 and 4, 4 is selected.
        selected = 1;
        for (size_t i = 0; i < m_pFavorites->size(); ++i)
            if ((*m_pFavorites)[i]->GetName() == nameToSelect)
                selected = static_cast<int>(i);
    } else if (m_nSaveOption != 0) {
        const std::string last = LoadLastFavorite(PrivateSettingsPath());
        if (!last.empty())
            selected = m_FavoriteList.FindString(-1, last.c_str());
        if (selected < 0)
            selected = 0;
    } else {
        selected = m_FavoriteList.GetCount() > 1 ? 1 : 0;
    }
    m_FavoriteList.SetCurSel(selected);
    // SetCurSel sends no selection-change notification, so the handler is called directly to apply
    // the entry.
    OnFavoriteSelChange();
}

void CMainDlg::OnFavoriteSelChange() {
    const int p = m_FavoriteList.GetCurSel();
    if (!m_pFavorites || p < 0 || static_cast<size_t>(p) >= m_pFavorites->size())
        return;
    CFavoriteInfo* record = (*m_pFavorites)[static_cast<size_t>(p)];
    forEachPage(m_pPageBasic, m_pPageQuality, m_pPageInput,
                [record](CPageCommon* page) { page->ApplyFavorite(*record); });
    SetPaperPlace(record->Settings.PaperPlace == 0);
    UpdatePageStates();
    m_FavoriteList.SetCurSel(p);
}

void CMainDlg::OnFavoriteSave() {
    if (!m_pFavorites)
        return;
    CFavoriteStorage dialog(m_pFavorites.get(), this);
    if (dialog.DoModal() != IDOK)
        return;
    const int chosen = dialog.GetChosenIndex();
    // Only entries after the two built-in ones are overwritten: with five records, choosing 3
    // rewrites record 3, while choosing 1 creates a new one.
    const bool existing = m_pFavorites->size() > 2 && chosen > 1;
    CFavoriteInfo* record = existing ? (*m_pFavorites)[static_cast<size_t>(chosen)] : new CFavoriteInfo;
    record->SetNameComment(dialog.GetName(), dialog.GetComment());
    forEachPage(m_pPageBasic, m_pPageQuality, m_pPageInput,
                [record](CPageCommon* page) { page->ReadControls(record); });
    record->Settings.PaperPlace = GetPaperPlace();
    if (!record->Write(nullptr, nullptr)) {
        // The favourite stays in the list for this session, but its file lacks it (or part of it):
        // the person learns it now rather than after a restart.
        char text[1024];
        std::snprintf(text, sizeof text, CSourceStrings::Get(kFavoriteNotWritten).c_str(),
                      record->GetPath().c_str());
        WriteLog("favourite %s: its file %s could not be written", record->GetName().c_str(),
                 record->GetPath().c_str());
        ShowMessage(text);
    }
    if (existing) {
        m_FavoriteList.SetCurSel(chosen);
    } else {
        // From here the vector owns the new record, even when its file could not be written.
        m_pFavorites->push_back(record);
        m_FavoriteList.SetCurSel(m_FavoriteList.AddString(record->GetName().c_str()));
    }
}

void CMainDlg::OnFavoriteList() {
    if (m_pFavorites && !m_pFavorites->empty()) {
        // Refreshes entry 0 so that the dialog gets the values now on the pages.
        CFavoriteInfo* current = (*m_pFavorites)[0];
        forEachPage(m_pPageBasic, m_pPageQuality, m_pPageInput,
                    [current](CPageCommon* page) { page->ReadControls(current); });
        current->Settings.PaperPlace = GetPaperPlace();
    }
    CString selectedText;
    if (m_FavoriteList.GetCurSel() >= 0)
        m_FavoriteList.GetLBText(m_FavoriteList.GetCurSel(), selectedText);
    std::string nameToSelect = selectedText.GetString();
    CFavoriteSummary dialog(m_pFavorites.get(), nameToSelect, m_nPhotoOption != 0, m_nUnit, this);
    if (dialog.DoModal() == IDOK) {
        for (const std::string& path : dialog.FilesToDelete())
            if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
                ::DeleteFileA(path.c_str());
        nameToSelect = dialog.GetSelectedName();
    }
    ::SendMessageA(m_FavoriteList.m_hWnd, WM_SETREDRAW, FALSE, 0);
    // The rebuild also runs after a cancel, then with the name that was selected before the dialog
    // opened.
    m_FavoriteList.ResetContent();
    DeleteFavorites();
    BuildBuiltInFavorites();
    LoadFavoriteList(nameToSelect.c_str());
    ::SendMessageA(m_FavoriteList.m_hWnd, WM_SETREDRAW, TRUE, 0);
}
