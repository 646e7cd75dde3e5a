// The data source's only export. The library's application object is built when the library is
// loaded and gone when it is unloaded.

#include "netsource/core/CTwainSrcApp.h"

namespace {

CTwainSrcApp& theApp() {
    static CTwainSrcApp app;
    static const bool started = app.InitInstance();
    (void)started;
    return app;
}

} // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16
DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF pData) {
    return theApp().DsEntry(pOrigin, dg, dat, msg, pData);
}
