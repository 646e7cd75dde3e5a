#pragma once
// An edit control that admits only chosen classes of characters and an optional maximum length.

#include <string>

#include "platform/mfc/CEdit.h"

class CRestrictedEdit : public CEdit {
public:
    /// Character classes: 255 admits every byte; else bit 0 letters, bit 1 digits, bit 2 the other
    /// characters from 0x21 to 0x7F, bit 3 the space. Bytes below 0x20 and from 0x80 up belong to
    /// no class, so a multibyte character is refused.
    enum : int { kLetters = 1, kDigits = 2, kOthers = 4, kSpace = 8, kAll = 255 };

    /// Sets the admitted classes and the maximum length in bytes (-1: none).
    void SetRestriction(int classes, int maximumLength);
    /// True when `text` keeps to the classes and the length.
    static bool IsAcceptable(const std::string& text, int classes, int maximumLength);

protected:
    void OnSetFocusReflect();
    void OnUpdateReflect();
    DECLARE_MESSAGE_MAP()

private:
    std::string m_strPrevious;
    int m_nClasses = kAll;
    int m_nMaximumLength = -1;
};
