// A shared library with an application object of its own, as the data source has.
#include "platform/mfc/CWinApp.h"

namespace {
class CModuleApp : public CWinApp {
public:
    CModuleApp() : CWinApp("Module App") {}
};
CModuleApp theModuleApp;
} // namespace

extern "C" CWinApp* ModuleAppObject() {
    return &theModuleApp;
}
extern "C" CWinApp* ModuleSeesApp() {
    return AfxGetApp();
}
extern "C" int ModuleShowsMessage(const char* text) {
    return AfxMessageBox(text, MB_OK);
}
