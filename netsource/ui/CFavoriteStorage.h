#pragma once
// The dialog that saves the current settings as a favourite: name and comment, checked against
// the name rules, with the question whether to overwrite a favourite of the same name.

#include <string>
#include <vector>

#include "netsource/ui/CDoubleByteLimitEdit.h"
#include "netsource/ui/CFavoriteInfo.h"
#include "platform/mfc/CDialog.h"

class CFavoriteStorage : public CDialog {
public:
    CFavoriteStorage(std::vector<CFavoriteInfo*>* favorites, CWnd* parent);
    INT_PTR DoModal() override;
    const std::string& GetName() const { return m_strName; }
    const std::string& GetComment() const { return m_strComment; }
    /// Position of the favourite to overwrite, -1 for a new one.
    int GetChosenIndex() const { return m_nChosen; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void Refuse(unsigned messageId, int focusId, const std::string& inserted = {});
    std::vector<CFavoriteInfo*>* m_pFavorites;
    std::string m_strName, m_strComment;
    int m_nChosen = -1;
    CDoubleByteLimitEdit m_NameEdit, m_CommentEdit;
    sdui::DialogTemplate m_Template;
};
