#pragma once
// StFileReplaceW for paths in the ANSI code page.

#include "scandesk/Common/StFileReplaceW.h"

class StFileReplaceA : public StFileReplaceW {
public:
    using StFileReplaceW::Prepare;
    /// As the UTF-16 form; the path and suffix are converted through the ANSI code page
    /// (a failed conversion throws the system error value).
    virtual void Prepare(const char* path, const char* suffix);
};
