#include "platform/mfc/CWinApp.h"
#include "platform/ui/ScriptedUser.h"

#include <gtest/gtest.h>

extern "C" CWinApp* ModuleAppObject();
extern "C" CWinApp* ModuleSeesApp();
extern "C" int ModuleShowsMessage(const char* text);

namespace {

class CProgramApp : public CWinApp {
public:
    CProgramApp() : CWinApp("Program App") {}
};
CProgramApp theProgramApp;

TEST(ModuleAppTest, EachModuleSeesItsOwnApplicationObject) {
    sdui::ScriptedUser::reset();
    ASSERT_NE(ModuleAppObject(), nullptr);
    EXPECT_EQ(ModuleSeesApp(), ModuleAppObject()); // the library's code: the library's object
    EXPECT_EQ(AfxGetApp(), &theProgramApp);        // the program's code: the program's object
    EXPECT_NE(ModuleAppObject(), &theProgramApp);

    EXPECT_EQ(ModuleShowsMessage("from the library"), IDOK);
    EXPECT_EQ(AfxMessageBox("from the program"), IDOK);
    std::vector<sdui::TranscriptEntry> tr = sdui::ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(tr[0].caption, "Module App");
    EXPECT_EQ(tr[1].caption, "Program App");
}

} // namespace
