/*
 * Looks up the text for an internet error code and throws such codes as heap-allocated exceptions
 * that the catcher must release.
 */
#include "platform/mfc/CInternetException.h"

#include <cstdio>
#include <cstring>

#include "platform/base/LastError.h"
#include "platform/inet/inet.h"

BOOL CInternetException::GetErrorMessage(LPSTR text, UINT maxChars, PUINT helpContext) const {
    if (helpContext)
        *helpContext = 0;
    if (!text || maxChars == 0)
        return FALSE;
    text[0] = '\0';
    const char* message = SdInternetErrorText(m_dwError);
    if (!message)
        return FALSE;
    // Output is terminated even when cut: with maxChars 4, "Timeout" would become "Tim".
    std::snprintf(text, maxChars, "%s", message);
    return TRUE;
}

void AfxThrowInternetException(DWORD_PTR context, DWORD error) {
    auto* e = new CInternetException(error != 0 ? error : GetLastError());
    e->m_dwContext = context;
    throw e;
}
