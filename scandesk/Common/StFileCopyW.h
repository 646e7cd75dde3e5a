#pragma once
// StFileReplaceW whose work file starts as a copy of a source file.

#include "scandesk/Common/StFileReplaceW.h"

class StFileCopyW : public StFileReplaceW {
public:
    StFileCopyW();
    /// Drops the source file object, then puts the work file in place.
    ~StFileCopyW() override;

    /// The copy needs a source: this form is refused with `int` -200.
    void Prepare(const WCHAR* path, const WCHAR* suffix) override;
    /// Prepares the work file for path + suffix and a CWinFile for the source path.
    virtual void Prepare(const WCHAR* source, const WCHAR* path, const WCHAR* suffix);
    /// Copies the source file into the work file (CopyFile without progress).
    void CopySource();
    CWinFile* SourceFile() const { return m_source; }

protected:
    CWinFile* m_source;
};
