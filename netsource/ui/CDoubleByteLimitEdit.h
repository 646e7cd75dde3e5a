#pragma once
// An edit whose length limit counts the bytes the Japanese code page (932) takes for its text, as
// the limits of the favourites' name and comment were meant: one byte for ASCII and half-width
// katakana, two for any other character. Typing stops at the limit with a beep; text put in
// by EM_REPLACESEL is cut at a character to fit.

#include <cstddef>

#include "platform/mfc/CEdit.h"

class CDoubleByteLimitEdit : public CEdit {
public:
    /// Sets the limit in bytes of code page 932 and lifts the edit's own limit in bytes.
    void SetDoubleByteLimit(size_t limit);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    /// The bytes the text keeps once the selection is replaced.
    size_t KeptLength() const;
    void Refuse();
    size_t m_nLimit = 0;
    bool m_bLimited = false;
};
