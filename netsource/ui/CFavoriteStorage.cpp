/*
 * Asks for the name and comment under which settings are to be kept, and closes with IDOK only
 * when both pass the checks. DoModal loads the template, OnInitDialog attaches the two limited
 * edits, and OnOK tests the input step by step, leaving through Refuse at the first fault so that
 * the dialog stays open. The list of favourites is only read here. The outcome is held in the
 * name, comment and chosen index, which are set just before the dialog ends.
 */
#include "netsource/ui/CFavoriteStorage.h"

#include <cstdio>

#include "netsource/core/CSourceStrings.h"
#include "netsource/ui/FavoriteNames.h"
#include "resources/netsource/resource.h"

namespace {

constexpr unsigned kOverwrite = 22046, kReserved = 22047, kBadCharacters = 22048, kBadLength = 22049,
                   kCommentTooLong = 22050;

std::string storageItemText(HWND dialog, int id) {
    const int length = ::GetWindowTextLengthA(::GetDlgItem(dialog, id));
    // One byte more than the text, because GetDlgItemTextA also writes a terminating zero; the
    // resize below takes it off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::GetDlgItemTextA(dialog, id, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

// The list is borrowed and may be null: OnOK then finds no favourite to overwrite.
CFavoriteStorage::CFavoriteStorage(std::vector<CFavoriteInfo*>* favorites, CWnd* parent)
    : m_pFavorites(favorites) {
    m_pParentWnd = parent;
}

INT_PTR CFavoriteStorage::DoModal() {
    if (!::SdLoadDialogTemplate(CSourceStrings::Module(), MAKEINTRESOURCEA(IDD_FAVORITE_STORAGE),
                                &m_Template))
        return -1;
    InitModalIndirect(&m_Template, m_pParentWnd);
    return CDialog::DoModal();
}

BOOL CFavoriteStorage::OnInitDialog() {
    CDialog::OnInitDialog();
    // The limits count the bytes of the Japanese code page, as the messages about them say.
    m_NameEdit.SubclassDlgItem(IDC_FAVORITE_NAME, this);
    m_NameEdit.SetDoubleByteLimit(kFavoriteNameLimit);
    m_CommentEdit.SubclassDlgItem(IDC_FAVORITE_COMMENT, this);
    m_CommentEdit.SetDoubleByteLimit(kFavoriteCommentLimit);
    return TRUE;
}

void CFavoriteStorage::Refuse(unsigned messageId, int focusId, const std::string& inserted) {
    std::string text = CSourceStrings::Get(messageId);
    if (!inserted.empty()) {
        // The message itself is the format, so one used with `inserted` needs a %s for it; the
        // result is cut at 511 bytes.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, text.c_str(), inserted.c_str());
        text = buffer;
    }
    ::MessageBoxA(m_hWnd, text.c_str(), nullptr, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    ::SetFocus(::GetDlgItem(m_hWnd, focusId));
}

void CFavoriteStorage::OnOK() {
    std::string name = storageItemText(m_hWnd, IDC_FAVORITE_NAME);
    if (name.empty())
        return; // nothing typed: the dialog stays without a message
    name = TrimWhiteSpace(name);
    if (IsReservedFavoriteName(name))
        return Refuse(kReserved, IDC_FAVORITE_NAME, name);
    if (IsFavoriteNameLengthBad(name))
        return Refuse(kBadLength, IDC_FAVORITE_NAME);
    if (IsBadFavoriteName(name))
        return Refuse(kBadCharacters, IDC_FAVORITE_NAME);
    const std::string comment = storageItemText(m_hWnd, IDC_FAVORITE_COMMENT);
    if (IsCommentTooLong(comment))
        return Refuse(kCommentTooLong, IDC_FAVORITE_COMMENT);
    // The index counts the whole list, built-in entries included. Answering No below leaves the
    // dialog open with its text, so another name can be typed.
    m_nChosen = -1;
    for (size_t i = 0; m_pFavorites != nullptr && i < m_pFavorites->size(); ++i) {
        if ((*m_pFavorites)[i]->GetName() != name)
            continue;
        if (::MessageBoxA(m_hWnd, CSourceStrings::Get(kOverwrite).c_str(), nullptr,
                          MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) != IDYES)
            return;
        m_nChosen = static_cast<int>(i);
        break;
    }
    m_strName = name;
    m_strComment = comment;
    EndDialog(IDOK);
}
