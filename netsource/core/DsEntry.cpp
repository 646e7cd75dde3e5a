// The data source's only export. Its first call hands the module's services to the core
// (InstallSourceModule) and starts the library's application object, which is gone when the
// library is unloaded.

#include "netsource/core/CTwainSrcApp.h"
#include "netsource/core/SourceModule.h"

namespace {

CTwainSrcApp& theApp() {
    static const bool installed = [] {
        InstallSourceModule();
        return true;
    }();
    (void)installed;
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
