#pragma once
// Which loaded object (the program or one shared object) a piece of code belongs to.
//
// The class-library calls that answer "for the calling module" (AfxGetApp, AfxGetMainWnd,
// AfxMessageBox, AfxWinMain, the CWinApp constructor) are inline functions of hidden visibility
// that pass the address of `afx_module::tag`. Each program and shared object built with this
// header holds its own copy of the tag (hidden visibility keeps the dynamic linker from merging
// them), so the address names the module whose code made the call. Unlike a return address it
// survives inlining and tail calls.

#define AFX_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace afx_module {

AFX_MODULE_LOCAL inline const char tag = 0;

/// The identity of the module whose code calls this.
AFX_MODULE_LOCAL inline const void* current() {
    return &tag;
}

} // namespace afx_module
