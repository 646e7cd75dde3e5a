#pragma once
// The class library's internet exception: thrown by pointer (`throw new CInternetException`) by
// the internet classes, caught as `CInternetException*` and released with Delete().

#include "platform/base/WinTypes.h"

class CInternetException {
public:
    explicit CInternetException(DWORD error) : m_dwError(error) {}
    virtual ~CInternetException() = default;

    /// Copies the error's text, cut to `maxChars` including the terminator; FALSE (and an empty
    /// text) for an error without a text. `helpContext`, when given, is set to 0.
    virtual BOOL GetErrorMessage(LPSTR text, UINT maxChars, PUINT helpContext = nullptr) const;
    /// Releases an exception caught by pointer.
    void Delete() { delete this; }

    DWORD m_dwError;
    DWORD_PTR m_dwContext = 0;
};

/// Throws a new CInternetException for `error`, or for the thread's last error when it is 0.
[[noreturn]] void AfxThrowInternetException(DWORD_PTR context, DWORD error = 0);
