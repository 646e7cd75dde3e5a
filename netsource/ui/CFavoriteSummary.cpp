/*
 * Lists the favourites, shows the selected one's settings as a tree, and deletes, imports and
 * exports them. A list box row is used directly as an index into the shared vector, so both must
 * keep the same order and be changed together; each handler that changes them ends in
 * OnSelchangeList, which rebuilds the tree and the button states. Deletion frees the record at
 * once but only notes its file in m_FilesToDelete. An import that ends up with a favourite in such
 * a file must take it off that list again through KeepFile.
 */
#include "netsource/ui/CFavoriteSummary.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/LogWriter.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CLengthEdit.h"
#include "netsource/ui/FavoriteNames.h"
#include "netsource/ui/OptionTables.h"
#include "netsource/ui/SettingsFiles.h"
#include "platform/mfc/CFileDialog.h"
#include "resources/netsource/resource.h"

namespace {

constexpr unsigned kDeleteQuestion = 23054, kSummaryFilter = 38, kSummaryExtension = 37;
// The overwrite question and the three name refusals use the same string numbers, 22046 to 22049,
// as the dialog that saves a favourite, so a change to one of these texts shows in both places.
constexpr unsigned kOverwriteQuestion = 22046, kExportFailed = 22053, kImportFailed = 22054;
constexpr unsigned kReservedName = 22047, kBadNameCharacters = 22048, kBadNameLength = 22049;
constexpr unsigned kNotAFavorite = 22056, kBadFavoriteValue = 22057;

std::string summaryText(unsigned id) {
    return CSourceStrings::Get(id);
}

// The text of the list entry at `position`; empty for a position the list does not have, so that a
// record never shows another setting's text.
std::string positionText(const OptionTable& table, int position) {
    if (position < 0 || static_cast<size_t>(position) >= table.count)
        return std::string();
    return summaryText(table.rows[position].stringId);
}

// A length the record holds in millimetres, shown in the dialog's unit with the places and the
// name the unit's ranges use on the pages: "100.0(mm)", "3.937(inch)", "283.5(pt)", "400.0(級)".
std::string summaryLength(double millimetres, int unit) {
    // The record stays in millimetres and only the text is converted. A unit without a case of its
    // own falls to the default and is shown in millimetres.
    char buffer[64];
    switch (unit) {
    case kUnitInch:
        std::snprintf(buffer, sizeof buffer, "%.3lf(inch)", MMToInch(millimetres));
        break;
    case kUnitPoint:
        std::snprintf(buffer, sizeof buffer, "%.1lf(pt)", MMToPoint(millimetres));
        break;
    case kUnitQ:
        std::snprintf(buffer, sizeof buffer, "%.1lf(級)", MMToQ(millimetres));
        break;
    default:
        std::snprintf(buffer, sizeof buffer, "%.1lf(mm)", millimetres);
        break;
    }
    return buffer;
}

} // namespace

std::vector<SettingsTreeRow> BuildSettingsTree(const CFavoriteInfo& record, const CFavoriteInfo* base,
                                               bool photoOption, int unit) {
    const ScanSettings& r = record.Settings;
    std::vector<SettingsTreeRow> rows;
    // The member pointer picks the same field out of both records, so a label, its value and its
    // mark cannot come from different settings. Without a base nothing is marked.
    auto differs = [&](int ScanSettings::*field) {
        return base != nullptr && base->Settings.*field != r.*field;
    };
    // The lengths are compared exactly, without a tolerance. That works as long as both records
    // hold lengths rounded by KeptLength: 25.4 against 25.4 is then equal, while 25.4 against 25.5
    // is marked.
    auto differsLength = [&](double ScanSettings::*field) {
        return base != nullptr && base->Settings.*field != r.*field;
    };
    // A position outside its table gives an empty value, so the line shows its label alone; it can
    // still be marked, since the mark compares the stored numbers and not the texts.
    auto item = [&](int depth, unsigned label, const std::string& value, bool marked) {
        rows.push_back({depth, summaryText(label) + " " + value, marked});
    };
    auto option = [&](unsigned label, const OptionTable& table, int ScanSettings::*field) {
        item(1, label, positionText(table, r.*field), differs(field));
    };
    rows.push_back({0, summaryText(2000), false});
    option(2100, ColorModeOptions, &ScanSettings::ColorMode);
    option(2200, ResolutionOptions, &ScanSettings::Resolution);
    option(2300, InputMediumSizeOptions, &ScanSettings::InputMediumSize);
    // Both custom lengths are listed whatever medium size is selected. Depth 2 puts them under the
    // medium size line just added, so they must directly follow it.
    rows.push_back({2, summaryText(2340) + " " + summaryLength(r.InputMediumCustomHeight, unit),
                    differsLength(&ScanSettings::InputMediumCustomHeight)});
    rows.push_back({2, summaryText(2341) + " " + summaryLength(r.InputMediumCustomWidth, unit),
                    differsLength(&ScanSettings::InputMediumCustomWidth)});
    option(2500, ScanFaceOptions, &ScanSettings::ScanFace);
    option(2600, InputMediumMixOptions, &ScanSettings::InputMediumMix);
    rows.push_back({0, summaryText(3000), false});
    option(3100, BrightnessOptions, &ScanSettings::Brightness);
    option(3200, ContrastOptions, &ScanSettings::Contrast);
    option(3300, SaturationOptions, &ScanSettings::Saturation);
    option(3400, SharpnessOptions, &ScanSettings::Sharpness);
    option(3500, ImageModeOptions, &ScanSettings::ImageMode);
    option(3600, EnableBackgroundOptions, &ScanSettings::EnableBackground);
    option(3700, BleedthroughRemovalOptions, &ScanSettings::BleedthroughRemoval);
    if (photoOption)
        option(3800, PhotographsOptions, &ScanSettings::Photographs);
    rows.push_back({0, summaryText(4000), false});
    item(1, 4100, positionText(MagnificationOptions, r.Magnification), differs(&ScanSettings::Magnification));
    // Only the detail of the magnification mode in use is shown; values stored for the other modes
    // stay out of the tree even where they differ. With Magnification 2 and MagnificationZoom 75
    // the extra line ends in ": 75(%)". Its mark compares the zoom alone, so if the base holds 75
    // under another mode, the line above is marked and this one is not.
    switch (r.Magnification) {
    case 1:
        rows.push_back(
            {2, summaryText(4120) + " : " + positionText(MagnificationFixedOptions, r.MagnificationFixed),
             differs(&ScanSettings::MagnificationFixed)});
        break;
    case 2: {
        char zoom[32];
        std::snprintf(zoom, sizeof zoom, "%d(%%)", r.MagnificationZoom);
        rows.push_back({2, summaryText(4130) + " : " + zoom, differs(&ScanSettings::MagnificationZoom)});
        break;
    }
    case 3:
        rows.push_back(
            {2, summaryText(4140) + " : " + positionText(MagnificationAutoOptions, r.MagnificationAuto),
             differs(&ScanSettings::MagnificationAuto)});
        break;
    default:
        break;
    }
    // Depth 1 makes this a sibling of the magnification line, not a further detail of it.
    rows.push_back({1, summaryText(4210) + " " + summaryLength(r.EdgeErase, unit),
                    differsLength(&ScanSettings::EdgeErase)});
    return rows;
}

BEGIN_MESSAGE_MAP(CFavoriteSummary, CDialog)
ON_LBN_SELCHANGE(IDC_SUMMARY_LIST, &CFavoriteSummary::OnSelchangeList)
ON_BN_CLICKED(IDC_SUMMARY_DELETE, &CFavoriteSummary::OnDelete)
ON_BN_CLICKED(IDC_SUMMARY_IMPORT, &CFavoriteSummary::OnImportFile)
ON_BN_CLICKED(IDC_SUMMARY_EXPORT, &CFavoriteSummary::OnExportFile)
END_MESSAGE_MAP()

CFavoriteSummary::CFavoriteSummary(std::vector<CFavoriteInfo*>* favorites, const std::string& selectedName,
                                   bool photoOption, int unit, CWnd* parent)
    : m_pFavorites(favorites), m_strSelectedName(selectedName), m_bPhotoOption(photoOption), m_nUnit(unit) {
    m_pParentWnd = parent;
}

INT_PTR CFavoriteSummary::DoModal() {
    if (!::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(IDD_FAVORITE_SUMMARY),
                                &m_Template))
        return -1;
    InitModalIndirect(&m_Template, m_pParentWnd);
    return CDialog::DoModal();
}

// LB_GETCURSEL answers LB_ERR, which is -1, when no row is selected, so callers have to test for a
// negative value before they index the vector.
int CFavoriteSummary::Selected() const {
    return static_cast<int>(SendDlgItemMessage(IDC_SUMMARY_LIST, LB_GETCURSEL));
}

BOOL CFavoriteSummary::OnInitDialog() {
    CDialog::OnInitDialog();
    // The tree has to be attached before OnSelchangeList fills it at the end of this method.
    m_Tree.SubclassDlgItem(IDC_SUMMARY_TREE, this);
    // Row 0 is selected when no favourite has the remembered name; if several have it, the last
    // one wins.
    int selected = 0;
    for (size_t i = 0; i < m_pFavorites->size(); ++i) {
        const CFavoriteInfo& record = *(*m_pFavorites)[i];
        SendDlgItemMessage(IDC_SUMMARY_LIST, LB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(record.GetName().c_str()));
        if (record.GetName() == m_strSelectedName)
            selected = static_cast<int>(i);
        if (i == 0) {
            SetDlgItemText(IDC_SUMMARY_NAME, record.GetName().c_str());
            SetDlgItemText(IDC_FAVORITE_COMMENT, record.GetComment().c_str());
        }
    }
    SendDlgItemMessage(IDC_SUMMARY_LIST, LB_SETCURSEL, static_cast<WPARAM>(selected));
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the handler is called by hand here and after every
    // other selection made by code.
    OnSelchangeList();
    return TRUE;
}

void CFavoriteSummary::ClearTree() {
    m_Tree.DeleteAllItems();
}

// Inserts the lines in the order given, with drawing switched off until the tree is complete. A
// parent is expanded only after a child has been inserted, because an item without children cannot
// be expanded.
void CFavoriteSummary::ShowSettingsTree(const CFavoriteInfo& record, const CFavoriteInfo* base) {
    m_Tree.SetRedraw(FALSE);
    // The last item inserted at each depth is the parent of the next deeper line.
    std::vector<HTREEITEM> parents;
    for (const SettingsTreeRow& row : BuildSettingsTree(record, base, m_bPhotoOption, m_nUnit)) {
        const auto depth = static_cast<size_t>(row.depth);
        // `parents` holds the path to the latest item. For depths 0, 1, 1, 2 it grows to one
        // title, then title and first option; the second option cuts it back to the title before
        // joining it, so the depth 2 line finds that second option at parents[1]. A line that
        // skips a level goes to the root.
        HTREEITEM parent = depth == 0 || depth > parents.size() ? TVI_ROOT : parents[depth - 1];
        HTREEITEM item = m_Tree.InsertItem(row.text.c_str(), parent, TVI_LAST);
        m_Tree.SetItemData(item, row.marked ? 1 : 0);
        parents.resize(depth);
        parents.push_back(item);
        // Page titles and the lines with details below them open at once.
        if (parent != TVI_ROOT)
            m_Tree.Expand(parent, TVE_EXPAND);
    }
    m_Tree.SetRedraw(TRUE);
}

void CFavoriteSummary::OnSelchangeList() {
    ClearTree();
    const int p = Selected();
    bool deletable = false;
    if (p >= 0 && static_cast<size_t>(p) < m_pFavorites->size()) {
        const CFavoriteInfo& record = *(*m_pFavorites)[static_cast<size_t>(p)];
        // Entry 1, the standard settings, is the base for every other entry, entry 0 included. It
        // is not compared with itself, and a list with fewer than two entries has no base.
        const CFavoriteInfo* base = m_pFavorites->size() > 1 && p != 1 ? (*m_pFavorites)[1] : nullptr;
        SetDlgItemText(IDC_SUMMARY_NAME, record.GetName().c_str());
        SetDlgItemText(IDC_FAVORITE_COMMENT, record.GetComment().c_str());
        ShowSettingsTree(record, base);
        // Import relies on the same split: the first two positions are the built-in entries, and
        // the flags guard against one standing further down. The result enables both Delete and
        // Export.
        deletable = p >= 2 && !record.IsCurrentSettings() && !record.IsStandard();
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SUMMARY_DELETE), deletable);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SUMMARY_EXPORT), deletable);
}

void CFavoriteSummary::OnDelete() {
    const int p = Selected();
    // Tests the row again, since the disabled button is not the only thing that should protect the
    // two built-in entries.
    if (p < 2 || static_cast<size_t>(p) >= m_pFavorites->size())
        return;
    if (::MessageBoxA(m_hWnd, summaryText(kDeleteQuestion).c_str(), nullptr,
                      MB_OKCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL) != IDOK)
        return;
    CFavoriteInfo* record = (*m_pFavorites)[static_cast<size_t>(p)];
    // The record's own file, whatever name it carries inside.
    const std::string path = record->GetPath();
    // A record without a path, or whose file is gone, stays in the list: nothing is changed from
    // here on unless there is a file to delete.
    if (path.empty() || ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    m_FilesToDelete.push_back(path);
    // The vector's pointers own their records, so the record is freed here before its pointer is
    // erased. `path` is a copy and outlives it.
    delete record;
    m_pFavorites->erase(m_pFavorites->begin() + p);
    SendDlgItemMessage(IDC_SUMMARY_LIST, LB_DELETESTRING, static_cast<WPARAM>(p));
    const int count = static_cast<int>(SendDlgItemMessage(IDC_SUMMARY_LIST, LB_GETCOUNT));
    // `count` is taken after the removal. Deleting row 2 of 5 leaves 4 rows and selects row 2, the
    // next favourite; deleting row 4 of 5 selects row 3, the new last one.
    SendDlgItemMessage(IDC_SUMMARY_LIST, LB_SETCURSEL, static_cast<WPARAM>(p < count ? p : count - 1));
    OnSelchangeList();
}

void CFavoriteSummary::OnImportFile() {
    const std::string folder = GetFavoriteFolder(true);
    // The folder is joined to names without a separator, here and for the copy below, so it has to
    // end with one itself.
    const std::string initial = folder + "*" + CFavoriteInfo::Extension();
    const std::string filter = summaryText(kSummaryFilter), extension = summaryText(kSummaryExtension);
    CFileDialog dialog(TRUE, extension.c_str(), initial.c_str(),
                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER,
                       filter.c_str(), this);
    // The dialog opens in the favourite folder, whatever folder the program runs in.
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return;
    const std::string chosen = dialog.GetPathName().GetString();
    // The copy keeps the chosen file's name, with the extension the folder search looks for; the
    // favourite is named after it, as every favourite is named after its file.
    const std::string name = CFavoriteInfo::NameOfFile(dialog.GetFileName().GetString());
    const std::string copy = folder + name + CFavoriteInfo::Extension();
    // A name the save dialog would refuse is refused here with its message: a built-in entry's name
    // would be shown twice, and any other such name could never be saved over.
    const unsigned refusal = IsReservedFavoriteName(name)    ? kReservedName
                             : IsFavoriteNameLengthBad(name) ? kBadNameLength
                             : IsBadFavoriteName(name)       ? kBadNameCharacters
                                                             : 0;
    if (refusal != 0) {
        char text[1024];
        // The string is the format, and a message without a place for the name simply ignores the
        // extra argument.
        std::snprintf(text, sizeof text, summaryText(refusal).c_str(), name.c_str());
        ::MessageBoxA(m_hWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return;
    }
    // Only a favourite's file is taken: anything else would come in as the first entry of every
    // list without a word.
    std::string badKey;
    // The content is checked before anything is copied or any question asked, so a refused file
    // leaves the folder, the list and the files to delete unchanged.
    const CFavoriteInfo::FileCheck check = CFavoriteInfo::Check(chosen, &badKey);
    if (check != CFavoriteInfo::FileCheck::Favorite) {
        char text[1024];
        // The text for a bad value takes two insertions, first the key and then the path; the
        // other two take the path alone. A changed string must keep that number and order.
        if (check == CFavoriteInfo::FileCheck::BadValue)
            std::snprintf(text, sizeof text, summaryText(kBadFavoriteValue).c_str(), badKey.c_str(),
                          chosen.c_str());
        else
            std::snprintf(
                text, sizeof text,
                summaryText(check == CFavoriteInfo::FileCheck::Unreadable ? kImportFailed : kNotAFavorite)
                    .c_str(),
                chosen.c_str());
        WriteLog("favourite file %s refused: %s%s", chosen.c_str(),
                 check == CFavoriteInfo::FileCheck::Unreadable    ? "it cannot be read"
                 : check == CFavoriteInfo::FileCheck::NotFavorite ? "it holds no favourite"
                                                                  : "a setting it holds is out of its list: ",
                 badKey.c_str());
        ::MessageBoxA(m_hWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return;
    }
    // `listed` is the position of the favourite already shown under this name, or -1. It can be -1
    // although the file exists, for instance when that favourite was deleted in this dialog and
    // its file still waits for deletion.
    int listed = -1;
    for (size_t i = 2; i < m_pFavorites->size(); ++i) {
        const CFavoriteInfo& record = *(*m_pFavorites)[i];
        if (!record.IsCurrentSettings() && !record.IsStandard() && record.GetName() == name) {
            listed = static_cast<int>(i);
            break;
        }
    }
    const DWORD attributes = ::GetFileAttributesA(copy.c_str());
    const bool occupied =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // This comes before the overwrite question, as choosing a favourite's own file replaces
    // nothing and must not copy the file onto itself.
    if (occupied && SamePath(chosen, copy)) {
        // A file of the favourite folder itself: it is a favourite already (or one deleted in this
        // dialog, which choosing it brings back); nothing is copied.
        KeepFile(copy);
        if (listed < 0)
            return AddImported(copy);
        SendDlgItemMessage(IDC_SUMMARY_LIST, LB_SETCURSEL, static_cast<WPARAM>(listed));
        OnSelchangeList();
        return;
    }
    // Another file under a favourite's name replaces that favourite only when the person says so,
    // as saving under an existing name does.
    if (occupied && ::MessageBoxA(m_hWnd, summaryText(kOverwriteQuestion).c_str(), nullptr,
                                  MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) != IDYES)
        return;
    // `occupied` doubles as the permission to replace. If a file appears at the target after the
    // test above, it is still false and CopyIn refuses instead of replacing a file nobody was
    // asked about.
    if (!CFavoriteInfo::CopyIn(chosen, copy, occupied)) {
        char text[1024];
        std::snprintf(text, sizeof text, summaryText(kImportFailed).c_str(), chosen.c_str());
        WriteLog("favourite file %s could not be copied to %s", chosen.c_str(), copy.c_str());
        ::MessageBoxA(m_hWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return;
    }
    // The target may be waiting for deletion from earlier in this dialog; left on that list, the
    // fresh import would be deleted after OK. It is done only once the copy has succeeded, so a
    // failed import changes nothing.
    KeepFile(copy);
    if (listed < 0)
        return AddImported(copy);
    // The favourite of that name now holds what the file holds.
    CFavoriteInfo* record = (*m_pFavorites)[static_cast<size_t>(listed)];
    *record = CFavoriteInfo();
    record->Load(copy);
    // A list box has no message to change a row's text, so the row is removed and inserted again
    // at the same place. That loses the selection, which is therefore set anew.
    SendDlgItemMessage(IDC_SUMMARY_LIST, LB_DELETESTRING, static_cast<WPARAM>(listed));
    SendDlgItemMessage(IDC_SUMMARY_LIST, LB_INSERTSTRING, static_cast<WPARAM>(listed),
                       reinterpret_cast<LPARAM>(record->GetName().c_str()));
    SendDlgItemMessage(IDC_SUMMARY_LIST, LB_SETCURSEL, static_cast<WPARAM>(listed));
    OnSelchangeList();
}

// The new record belongs to the vector from push_back on. The row that LB_ADDSTRING returns
// matches its index only while the list box appends and does not sort.
void CFavoriteSummary::AddImported(const std::string& path) {
    auto* record = new CFavoriteInfo;
    record->Load(path);
    m_pFavorites->push_back(record);
    const int at = static_cast<int>(SendDlgItemMessage(IDC_SUMMARY_LIST, LB_ADDSTRING, 0,
                                                       reinterpret_cast<LPARAM>(record->GetName().c_str())));
    SendDlgItemMessage(IDC_SUMMARY_LIST, LB_SETCURSEL, static_cast<WPARAM>(at));
    OnSelchangeList();
}

// erase answers the iterator after the removed entry, so the loop advances in one branch or the
// other and takes off every entry with this path, not just the first.
void CFavoriteSummary::KeepFile(const std::string& path) {
    for (auto it = m_FilesToDelete.begin(); it != m_FilesToDelete.end();)
        it = SamePath(*it, path) ? m_FilesToDelete.erase(it) : it + 1;
}

bool CFavoriteSummary::SamePath(const std::string& a, const std::string& b) {
    char fullA[MAX_PATH] = {}, fullB[MAX_PATH] = {};
    const DWORD lengthA = ::GetFullPathNameA(a.c_str(), sizeof fullA, fullA, nullptr);
    const DWORD lengthB = ::GetFullPathNameA(b.c_str(), sizeof fullB, fullB, nullptr);
    // When the buffer is too small, GetFullPathNameA returns the size it needs, which fails the
    // length test. A path that cannot be resolved in full therefore counts as different from every
    // other.
    return lengthA != 0 && lengthA < sizeof fullA && lengthB != 0 && lengthB < sizeof fullB &&
           std::strcmp(fullA, fullB) == 0;
}

void CFavoriteSummary::OnExportFile() {
    const int p = Selected();
    // This tests only that the row exists; the built-in entries are kept out by the disabled
    // button.
    if (p < 0 || static_cast<size_t>(p) >= m_pFavorites->size())
        return;
    const std::string folder = GetFavoriteFolder(true);
    const std::string initial = folder + "*" + CFavoriteInfo::Extension();
    const std::string filter = summaryText(kSummaryFilter), extension = summaryText(kSummaryExtension);
    // An export makes a new file: the name typed need not exist yet.
    CFileDialog dialog(FALSE, extension.c_str(), initial.c_str(),
                       OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER, filter.c_str(), this);
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return;
    // The file carries everything the favourite holds, its comment too, so that importing it gives
    // the same favourite back; its name is the file's (Write makes it so), as an import names it.
    const CFavoriteInfo& chosen = *(*m_pFavorites)[static_cast<size_t>(p)];
    // Write changes the name and path of the object it is called on. Working on a copy keeps the
    // listed favourite tied to its own file, which OnDelete takes from GetPath.
    CFavoriteInfo copy;
    copy.SetNameComment(chosen.GetName(), chosen.GetComment());
    copy.CopySettings(chosen);
    if (!copy.Write(dialog.GetFileName().GetString(), dialog.GetFolderPath().GetString())) {
        // Nothing of it stays there (Write's contract); the person must not believe it saved.
        char text[1024];
        std::snprintf(text, sizeof text, summaryText(kExportFailed).c_str(), copy.GetPath().c_str());
        // The log names the favourite through `chosen`, as the copy's name has become the file's
        // by now; the copy's path names the target even after a failure.
        WriteLog("favourite %s: export to %s could not be written", chosen.GetName().c_str(),
                 copy.GetPath().c_str());
        ::MessageBoxA(m_hWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    }
}

void CFavoriteSummary::OnOK() {
    const int p = Selected();
    EndDialog(IDOK);
    // Without a selected row the name given to the constructor stays. EndDialog only asks the
    // modal loop to stop, so this assignment still runs before DoModal returns.
    if (p >= 0 && static_cast<size_t>(p) < m_pFavorites->size())
        m_strSelectedName = (*m_pFavorites)[static_cast<size_t>(p)]->GetName();
}
