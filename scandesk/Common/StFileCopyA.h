#pragma once
// StFileCopyW for paths in the ANSI code page.

#include "scandesk/Common/StFileCopyW.h"

class StFileCopyA : public StFileCopyW {
public:
    using StFileCopyW::Prepare;
    /// Refused with `int` -200, as the UTF-16 form.
    virtual void Prepare(const char* path, const char* suffix);
    /// As the UTF-16 form, converted through the ANSI code page.
    virtual void Prepare(const char* source, const char* path, const char* suffix);
};
