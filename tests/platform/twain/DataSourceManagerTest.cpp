// The data source manager as an application reaches it: loaded as "TWAIN_32.DLL" from the
// Windows folder, DSM_Entry taken by ordinal 1, sources found in the folder's "twain_32".

#include "platform/twain/DataSourceManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/windows.h"
#include "platform/twain/twain.h"
#include "tests/platform/twain/FakeSource.h"

namespace fs = std::filesystem;

namespace {

const std::string kLibFolder = SD_LIB_DIR;

// Fields of the 2-byte packed records are read by value: a reference to one may be misaligned.
TW_UINT32 idOf(const TW_IDENTITY& identity) {
    return identity.Id;
}

/// A fresh folder under the temporary folder, removed with everything in it at the end.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "sd_twain_XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void copyInto(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

/// The controls a fake source exports, reached through the same module the manager loads.
struct FakeControls {
    HMODULE module = nullptr;
    FakeCallCountProc count = nullptr;
    FakeCallAtProc at = nullptr;
    FakeResetProc reset = nullptr;
    FakeSetOpenFailureProc setOpenFailure = nullptr;
    FakeSetOpenAnswerProc setOpenAnswer = nullptr;
    FakeSetEventRuleProc setRule = nullptr;
    FakeGetIdentityProc identity = nullptr;
    FakeSetImageHookProc setImageHook = nullptr;

    void load(const std::string& path) {
        module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << path;
        count = procAs<FakeCallCountProc>(module, "FakeSource_CallCount");
        at = procAs<FakeCallAtProc>(module, "FakeSource_CallAt");
        reset = procAs<FakeResetProc>(module, "FakeSource_Reset");
        setOpenFailure = procAs<FakeSetOpenFailureProc>(module, "FakeSource_SetOpenFailure");
        setRule = procAs<FakeSetEventRuleProc>(module, "FakeSource_SetEventRule");
        identity = procAs<FakeGetIdentityProc>(module, "FakeSource_GetIdentity");
        setImageHook = procAs<FakeSetImageHookProc>(module, "FakeSource_SetImageHook");
        setOpenAnswer = procAs<FakeSetOpenAnswerProc>(module, "FakeSource_SetOpenAnswer");
        ASSERT_TRUE(count && at && reset && setOpenFailure && setRule && identity && setImageHook &&
                    setOpenAnswer);
    }
    FakeCall last() const {
        FakeCall call{};
        at(count() - 1, &call);
        return call;
    }
};

/// Points the Windows folder at a folder for the life of the object.
class WindowsFolderScope {
public:
    explicit WindowsFolderScope(const std::string& folder) {
        const char* old = getenv("SD_WINDOWS_DIR");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        setenv("SD_WINDOWS_DIR", folder.c_str(), 1);
    }
    ~WindowsFolderScope() {
        if (hadOld_)
            setenv("SD_WINDOWS_DIR", old_.c_str(), 1);
        else
            unsetenv("SD_WINDOWS_DIR");
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

// One Windows folder for the whole program: the manager under the name applications load, and
// in twain_32: fake_alpha.ds, vendor/fake_beta.ds, a module without DS_Entry and a file that is
// no module at all.
struct Installation {
    Scratch windows;
    std::string sources = windows.path() + "/twain_32";
    std::string alphaPath = sources + "/fake_alpha.ds";
    std::string betaPath = sources + "/vendor/fake_beta.ds";

    Installation() {
        // The module loader maps "TWAIN_32.DLL" to the file names TWAIN_32.dll, libTWAIN_32.so and
        // TWAIN_32.so, compared with their case.
        copyInto(kLibFolder + "/libtwain_32.so", windows.path() + "/TWAIN_32.dll");
        copyInto(kLibFolder + "/fake_alpha.ds", alphaPath);
        copyInto(kLibFolder + "/fake_beta.ds", betaPath);
        copyInto(kLibFolder + "/fake_noentry.ds", sources + "/fake_noentry.ds");
        std::ofstream(sources + "/broken.ds") << "not a module";
    }
};

Installation* gInstall = nullptr;

LRESULT appWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class DataSourceManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (gInstall == nullptr)
            gInstall = new Installation;
    }
    static void TearDownTestSuite() {
        delete gInstall;
        gInstall = nullptr;
    }

    void SetUp() override {
        scope_ = std::make_unique<WindowsFolderScope>(gInstall->windows.path());
        // Loaded exactly as the application loads it: full path, ordinal 1.
        std::string dsmPath = gInstall->windows.path() + "\\TWAIN_32.DLL";
        manager_ = LoadLibraryA(dsmPath.c_str());
        ASSERT_NE(manager_, nullptr) << dsmPath;
        dsm_ = procAs<DSMENTRYPROC>(manager_, MAKEINTRESOURCEA(1));
        ASSERT_NE(dsm_, nullptr);
        alpha_.load(gInstall->alphaPath);
        beta_.load(gInstall->betaPath);
        alpha_.reset();
        beta_.reset();

        WNDCLASSA wc{};
        wc.lpfnWndProc = appWindowProc;
        wc.lpszClassName = "TwainTestApp";
        RegisterClassA(&wc); // again in later tests: refused and harmless
        window_ = CreateWindowExA(0, "TwainTestApp", "app", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        wake_ = RegisterWindowMessageA(sdtwain::kWakeMessageName);

        std::memset(&app_, 0, sizeof app_);
        std::strcpy(app_.ProductName, "Test Application");
        app_.ProtocolMajor = 1;
        app_.ProtocolMinor = 8;
        app_.SupportedGroups = DG_CONTROL | DG_IMAGE;
    }

    void TearDown() override {
        if (window_)
            DestroyWindow(window_);
        FreeLibrary(alpha_.module);
        FreeLibrary(beta_.module);
        FreeLibrary(manager_);
        scope_.reset();
    }

    TW_UINT16 openManager() { return dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window_); }
    TW_UINT16 closeManager() { return dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window_); }
    TW_UINT16 managerCondition(TW_IDENTITY* origin = nullptr) {
        TW_STATUS status{0xffff, 0xffff};
        EXPECT_EQ(dsm_(origin ? origin : &app_, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status),
                  TWRC_SUCCESS);
        return status.ConditionCode;
    }
    /// Lists the sources and opens the one with the given product name.
    TW_IDENTITY openByName(const char* name) {
        TW_IDENTITY source{};
        std::strcpy(source.ProductName, name);
        EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS) << name;
        return source;
    }
    TW_UINT16 closeSource(TW_IDENTITY& source) {
        return dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
    }
    TW_UINT16 processEvent(TW_IDENTITY& source, const MSG& message, TW_UINT16* twMessage) {
        MSG copy = message;
        TW_EVENT event{&copy, 0xffff};
        TW_UINT16 rc = dsm_(&app_, &source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        *twMessage = event.TWMessage;
        return rc;
    }
    MSG appMessage(UINT message) {
        MSG m{};
        m.hwnd = window_;
        m.message = message;
        return m;
    }
    /// Takes the wake-up message posted to the application's window, if there is one.
    bool takeWake(MSG* out) { return PeekMessageA(out, window_, wake_, wake_, PM_REMOVE) != 0; }
    /// Takes the next wake-up, hands it to the manager and answers the notification it carried;
    /// a missing wake-up or an event the manager did not take fails the test.
    TW_UINT16 notificationOfNextWake(TW_IDENTITY& source) {
        MSG wake{};
        if (!takeWake(&wake)) {
            ADD_FAILURE() << "no wake-up message was posted";
            return 0xffff;
        }
        TW_UINT16 twMessage = 0xffff;
        EXPECT_EQ(processEvent(source, wake, &twMessage), TWRC_DSEVENT);
        return twMessage;
    }

    std::unique_ptr<WindowsFolderScope> scope_;
    HMODULE manager_ = nullptr;
    DSMENTRYPROC dsm_ = nullptr;
    FakeControls alpha_;
    FakeControls beta_;
    HWND window_ = nullptr;
    UINT wake_ = 0;
    TW_IDENTITY app_{};
};

TEST_F(DataSourceManagerTest, ListsTheFolderSourcesInPathOrderWithStableIds) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    ASSERT_NE(idOf(app_), 0u);

    TW_IDENTITY first{}, second{}, end{};
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &first), TWRC_SUCCESS);
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &second), TWRC_SUCCESS);
    // The module without DS_Entry and the file that is no module are not listed.
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &end), TWRC_ENDOFLIST);
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &end), TWRC_ENDOFLIST);

    EXPECT_STREQ(first.ProductName, "Fake Alpha");
    EXPECT_STREQ(second.ProductName, "Fake Beta"); // from the vendor subfolder
    EXPECT_STREQ(first.Manufacturer, "Test Maker");
    EXPECT_EQ(TW_UINT32{first.SupportedGroups}, DG_CONTROL | DG_IMAGE);
    EXPECT_NE(idOf(first), 0u);
    EXPECT_NE(idOf(second), 0u);
    EXPECT_NE(idOf(first), idOf(second));
    EXPECT_NE(idOf(first), idOf(app_));
    EXPECT_NE(idOf(second), idOf(app_));

    // A second listing gives the same sources the same Ids.
    TW_IDENTITY again{};
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &again), TWRC_SUCCESS);
    EXPECT_EQ(idOf(again), idOf(first));
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &again), TWRC_SUCCESS);
    EXPECT_EQ(idOf(again), idOf(second));

    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, OpensRoutesWithTheCallersIdentityAndCloses) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY listed{};
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &listed), TWRC_SUCCESS);
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &listed), TWRC_SUCCESS);

    TW_IDENTITY beta = listed;
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &beta), TWRC_SUCCESS);
    EXPECT_EQ(idOf(beta), idOf(listed));
    EXPECT_STREQ(beta.ProductName, "Fake Beta");
    // The source was opened by this application and knows the Id the manager gave it.
    FakeCall open = beta_.last();
    EXPECT_EQ(open.msg, MSG_OPENDS);
    EXPECT_EQ(open.originId, idOf(app_));
    TW_IDENTITY self{}, opener{};
    beta_.identity(&self, &opener);
    EXPECT_EQ(idOf(self), idOf(beta));
    EXPECT_EQ(idOf(opener), idOf(app_));

    const int alphaCalls = alpha_.count();
    TW_IMAGEINFO info{};
    EXPECT_EQ(dsm_(&app_, &beta, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    FakeCall routed = beta_.last();
    EXPECT_EQ(routed.originId, idOf(app_));
    EXPECT_STREQ(routed.originName, "Test Application");
    EXPECT_EQ(routed.dg, DG_IMAGE);
    EXPECT_EQ(routed.dat, DAT_IMAGEINFO);
    EXPECT_EQ(routed.msg, MSG_GET);
    EXPECT_EQ(alpha_.count(), alphaCalls); // nothing reached the other source

    // The source's own status answers a status request addressed to it.
    TW_STATUS status{};
    EXPECT_EQ(dsm_(&app_, &beta, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(beta_.last().dat, DAT_STATUS);

    // The manager stays open while a source is.
    EXPECT_EQ(closeManager(), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_SEQERROR);
    // Opened twice by the same application.
    TW_IDENTITY twice = listed;
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &twice), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_SEQERROR);

    // Closed as the application closes it: addressed to the source itself.
    EXPECT_EQ(dsm_(&app_, &beta, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &beta), TWRC_SUCCESS);
    EXPECT_EQ(beta_.last().msg, MSG_CLOSEDS);
    const int betaCalls = beta_.count();
    EXPECT_EQ(dsm_(&app_, &beta, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_BADDEST);
    EXPECT_EQ(beta_.count(), betaCalls);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, OpensByNameAndDefaultsToTheSourceOpenedLast) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY beta = openByName("Fake Beta");
    EXPECT_EQ(beta_.last().msg, MSG_OPENDS);
    ASSERT_EQ(closeSource(beta), TWRC_SUCCESS);

    TW_IDENTITY chosen{};
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &chosen), TWRC_SUCCESS);
    EXPECT_STREQ(chosen.ProductName, "Fake Beta");
    EXPECT_EQ(idOf(chosen), idOf(beta));

    // An identity with neither Id nor name opens the default source.
    TW_IDENTITY unnamed{};
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &unnamed), TWRC_SUCCESS);
    EXPECT_EQ(idOf(unnamed), idOf(beta));
    EXPECT_EQ(closeSource(unnamed), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, ASourceInstalledAfterTheListingCanBeOpened) {
    Scratch windows;
    copyInto(kLibFolder + "/fake_alpha.ds", windows.path() + "/twain_32/first.ds");
    WindowsFolderScope scope(windows.path());
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY listed{}, end{};
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &listed), TWRC_SUCCESS);
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &end), TWRC_ENDOFLIST);

    copyInto(kLibFolder + "/fake_beta.ds", windows.path() + "/twain_32/second.ds");
    TW_IDENTITY beta = openByName("Fake Beta");
    EXPECT_STREQ(beta.ProductName, "Fake Beta");
    EXPECT_NE(idOf(beta), 0u);
    EXPECT_NE(idOf(beta), idOf(listed));
    EXPECT_EQ(closeSource(beta), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, ARefusedOpenLeavesTheSourcesConditionWithTheManager) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    alpha_.setOpenFailure(TWCC_MAXCONNECTIONS);
    TW_IDENTITY alpha{};
    std::strcpy(alpha.ProductName, "Fake Alpha");
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &alpha), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_MAXCONNECTIONS);
    // Nothing stays open: the manager closes.
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, AnOpenAnsweredWithCheckStatusLeavesTheSourceOpen) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    alpha_.setOpenAnswer(TWRC_CHECKSTATUS);
    TW_IDENTITY alpha{};
    std::strcpy(alpha.ProductName, "Fake Alpha");
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &alpha), TWRC_CHECKSTATUS);
    TW_IMAGEINFO info{};
    EXPECT_EQ(dsm_(&app_, &alpha, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_FAILURE); // the source is still open
    EXPECT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, ANotificationWaitsForTheNextEventAndWakesTheApplication) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY alpha = openByName("Fake Alpha");
    TW_USERINTERFACE ui{1, 0, window_};
    ASSERT_EQ(dsm_(&app_, &alpha, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);

    // The source takes WM_USER + 1 and reports a transfer ready from inside that call.
    const FakeEventRule rule{WM_USER + 1, MSG_XFERREADY, TWRC_DSEVENT};
    alpha_.setRule(&rule);
    TW_UINT16 twMessage = 0;
    EXPECT_EQ(processEvent(alpha, appMessage(WM_USER + 1), &twMessage), TWRC_DSEVENT);
    EXPECT_EQ(twMessage, MSG_NULL); // not inside the call that sent it
    EXPECT_EQ(alpha_.last().notifyRc, TWRC_SUCCESS);

    MSG wake{};
    ASSERT_TRUE(takeWake(&wake));
    EXPECT_EQ(wake.hwnd, window_);
    EXPECT_EQ(wake.wParam, static_cast<WPARAM>(idOf(app_)));
    const int before = alpha_.count();
    EXPECT_EQ(processEvent(alpha, wake, &twMessage), TWRC_DSEVENT);
    EXPECT_EQ(twMessage, MSG_XFERREADY);
    EXPECT_EQ(alpha_.count(), before); // the wake-up message is the manager's, not the source's

    // Handed out once.
    EXPECT_EQ(processEvent(alpha, wake, &twMessage), TWRC_DSEVENT);
    EXPECT_EQ(twMessage, MSG_NULL);
    EXPECT_FALSE(takeWake(&wake));

    ASSERT_EQ(dsm_(&app_, &alpha, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, AWindowHandleGivenByValueIsWokenToo) {
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, window_), TWRC_SUCCESS);
    TW_IDENTITY alpha = openByName("Fake Alpha");
    const FakeEventRule rule{WM_USER + 7, MSG_XFERREADY, TWRC_DSEVENT};
    alpha_.setRule(&rule);
    TW_UINT16 twMessage = 0;
    EXPECT_EQ(processEvent(alpha, appMessage(WM_USER + 7), &twMessage), TWRC_DSEVENT);
    EXPECT_EQ(notificationOfNextWake(alpha), MSG_XFERREADY);
    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, AnApplicationMessageTheSourceDidNotTakeIsNeverSwallowed) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY alpha = openByName("Fake Alpha");

    // The source asks to be closed while letting the message pass, then does the same again:
    // two notifications, handed out in order.
    const FakeEventRule rule{WM_USER + 2, MSG_CLOSEDSREQ, TWRC_NOTDSEVENT};
    alpha_.setRule(&rule);
    TW_UINT16 twMessage = 0;
    EXPECT_EQ(processEvent(alpha, appMessage(WM_USER + 2), &twMessage), TWRC_NOTDSEVENT);
    const FakeEventRule second{WM_USER + 3, MSG_CLOSEDSOK, TWRC_NOTDSEVENT};
    alpha_.setRule(&second);
    EXPECT_EQ(processEvent(alpha, appMessage(WM_USER + 3), &twMessage), TWRC_NOTDSEVENT);
    EXPECT_EQ(twMessage, MSG_NULL);

    // Another application message the source does not take passes too, notifications pending.
    EXPECT_EQ(processEvent(alpha, appMessage(WM_USER + 9), &twMessage), TWRC_NOTDSEVENT);
    EXPECT_EQ(twMessage, MSG_NULL);

    EXPECT_EQ(notificationOfNextWake(alpha), MSG_CLOSEDSREQ);
    EXPECT_EQ(notificationOfNextWake(alpha), MSG_CLOSEDSOK);

    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, ANotificationFromAnotherThreadReachesTheApplicationsThread) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY alpha = openByName("Fake Alpha");
    TW_IDENTITY self{}, app{};
    alpha_.identity(&self, &app);

    // A source's worker thread reports the transfer ready.
    TW_UINT16 rc = 0xffff;
    std::thread worker([&] { rc = dsm_(&self, &app, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr); });
    worker.join();
    EXPECT_EQ(rc, TWRC_SUCCESS);

    EXPECT_EQ(notificationOfNextWake(alpha), MSG_XFERREADY);
    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, AnEventTheSourceTakesCarriesAWaitingNotification) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY alpha = openByName("Fake Alpha");
    const FakeEventRule notifying{WM_USER + 4, MSG_XFERREADY, TWRC_NOTDSEVENT};
    alpha_.setRule(&notifying);
    TW_UINT16 twMessage = 0;
    EXPECT_EQ(processEvent(alpha, appMessage(WM_USER + 4), &twMessage), TWRC_NOTDSEVENT);

    // Before the wake-up arrives, the source consumes a message of its own dialog.
    const FakeEventRule taking{WM_USER + 5, MSG_NULL, TWRC_DSEVENT};
    alpha_.setRule(&taking);
    EXPECT_EQ(processEvent(alpha, appMessage(WM_USER + 5), &twMessage), TWRC_DSEVENT);
    EXPECT_EQ(twMessage, MSG_XFERREADY);
    EXPECT_EQ(alpha_.last().eventMessage, static_cast<UINT>(WM_USER + 5));

    // The wake-up that follows finds nothing left.
    EXPECT_EQ(notificationOfNextWake(alpha), MSG_NULL);

    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, ClosingASourceDropsItsWaitingNotifications) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY alpha = openByName("Fake Alpha");
    const FakeEventRule rule{WM_USER + 6, MSG_CLOSEDSREQ, TWRC_DSEVENT};
    alpha_.setRule(&rule);
    TW_UINT16 twMessage = 0;
    EXPECT_EQ(processEvent(alpha, appMessage(WM_USER + 6), &twMessage), TWRC_DSEVENT);
    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);

    // Opened again, the source does not get the old request handed to its application.
    alpha_.reset();
    alpha = openByName("Fake Alpha");
    EXPECT_EQ(notificationOfNextWake(alpha), MSG_NULL);

    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

// What the application does from a message pump that runs inside a call into the source.
struct NestedCall {
    DSMENTRYPROC dsm;
    TW_IDENTITY* app;
    TW_IDENTITY* source;
    HWND window;
    UINT wake;
    bool ran = false;
    TW_UINT16 rc = 0xffff;
    TW_UINT16 twMessage = 0xffff;
};

void closeFromInside(void* context) {
    auto* nested = static_cast<NestedCall*>(context);
    nested->ran = true;
    TW_IDENTITY source = *nested->source;
    nested->rc = nested->dsm(nested->app, &source, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
}

void pumpWakeFromInside(void* context) {
    auto* nested = static_cast<NestedCall*>(context);
    MSG wake{};
    if (!PeekMessageA(&wake, nested->window, nested->wake, nested->wake, PM_REMOVE))
        return;
    nested->ran = true;
    TW_EVENT event{&wake, 0xffff};
    nested->rc = nested->dsm(nested->app, nested->source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    nested->twMessage = event.TWMessage;
}

TEST_F(DataSourceManagerTest, ANotificationSentInsideACallWaitsUntilTheCallReturns) {
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY alpha = openByName("Fake Alpha");
    NestedCall nested{dsm_, &app_, &alpha, window_, wake_};
    alpha_.setImageHook(DAT_IMAGEMEMXFER, MSG_CLOSEDSREQ, pumpWakeFromInside, &nested);

    TW_IMAGEMEMXFER xfer{};
    EXPECT_EQ(dsm_(&app_, &alpha, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    ASSERT_TRUE(nested.ran);
    // The pump inside the transfer consumed the wake-up but got no request to close the source
    // that is still transferring.
    EXPECT_EQ(nested.rc, TWRC_DSEVENT);
    EXPECT_EQ(nested.twMessage, MSG_NULL);

    // Once the transfer has returned, a new wake-up brings the request.
    EXPECT_EQ(notificationOfNextWake(alpha), MSG_CLOSEDSREQ);

    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, ASourceClosedInsideItsOwnCallIsUnloadedAfterTheCall) {
    // A folder of its own, so that only the manager holds the source loaded.
    Scratch windows;
    const std::string path = windows.path() + "/twain_32/gamma.ds";
    copyInto(kLibFolder + "/fake_alpha.ds", path);
    WindowsFolderScope scope(windows.path());
    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY gamma = openByName("Fake Alpha");

    FakeControls controls;
    controls.load(path);
    NestedCall nested{dsm_, &app_, &gamma, window_, wake_};
    controls.setImageHook(DAT_IMAGEMEMXFER, MSG_NULL, closeFromInside, &nested);
    FreeLibrary(controls.module);

    // Unloading the source inside the hook would return into unmapped code.
    TW_IMAGEMEMXFER xfer{};
    EXPECT_EQ(dsm_(&app_, &gamma, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
    ASSERT_TRUE(nested.ran);
    EXPECT_EQ(nested.rc, TWRC_SUCCESS);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr); // unloaded once the call returned
    EXPECT_EQ(dsm_(&app_, &gamma, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_BADDEST);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

TEST_F(DataSourceManagerTest, BadCallsFailWithTheirConditionCode) {
    TW_IDENTITY identity{};
    TW_STATUS status{};
    TW_EVENT event{};
    // Before the manager is open.
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_SEQERROR);
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_BADVALUE);
    EXPECT_EQ(dsm_(nullptr, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window_), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_BADPROTOCOL); // kept for callers without an Id

    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY alpha = openByName("Fake Alpha");
    TW_IDENTITY unknown{};
    unknown.Id = 0x7ffffff0u;
    TW_IDENTITY nobody{};
    std::strcpy(nobody.ProductName, "Nobody");
    TW_IDENTITY sameApp = app_;

    struct Row {
        const char* reason;
        std::function<TW_UINT16()> call;
        TW_UINT16 condition;
    };
    const Row rows[] = {
        {"the manager opened twice by one application",
         [&] { return dsm_(&sameApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window_); },
         TWCC_SEQERROR},
        {"a triplet to a source Id nobody opened",
         [&] { return dsm_(&app_, &unknown, DG_CONTROL, DAT_STATUS, MSG_GET, &status); }, TWCC_BADDEST},
        {"an event without a destination",
         [&] { return dsm_(&app_, nullptr, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event); }, TWCC_BADDEST},
        {"an event without its record",
         [&] { return dsm_(&app_, &alpha, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, nullptr); },
         TWCC_BADVALUE},
        {"opening an Id that is no source",
         [&] {
             TW_IDENTITY copy = unknown;
             return dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &copy);
         },
         TWCC_NODS},
        {"opening a product name that is no source",
         [&] { return dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &nobody); }, TWCC_NODS},
        {"closing a source that is not open",
         [&] { return dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &unknown); }, TWCC_BADDEST},
        {"listing without a record",
         [&] { return dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, nullptr); },
         TWCC_BADVALUE},
        {"the next source before the first",
         [&] { return dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity); },
         TWCC_SEQERROR},
        {"a selection dialog, which the manager does not offer",
         [&] { return dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &identity); },
         TWCC_BADPROTOCOL},
        {"an image triplet addressed to the manager",
         [&] { return dsm_(&app_, nullptr, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &identity); }, TWCC_BADPROTOCOL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(row.call(), TWRC_FAILURE);
        EXPECT_EQ(managerCondition(), row.condition);
    }

    // Notifications only from a source the application has open, and only the three kinds.
    struct NotifyRow {
        const char* reason;
        TW_IDENTITY origin;
        TW_UINT16 message;
        TW_UINT16 condition;
    };
    TW_IDENTITY beta{};
    beta.Id = alpha.Id + 1000;
    const NotifyRow notifyRows[] = {
        {"a source that is not open", beta, MSG_XFERREADY, TWCC_BADPROTOCOL},
        {"a message that is no notification", alpha, MSG_ENDXFER, TWCC_BADPROTOCOL},
    };
    for (const NotifyRow& row : notifyRows) {
        SCOPED_TRACE(row.reason);
        TW_IDENTITY origin = row.origin;
        EXPECT_EQ(dsm_(&origin, &app_, DG_CONTROL, DAT_NULL, row.message, nullptr), TWRC_FAILURE);
        EXPECT_EQ(managerCondition(&origin), row.condition);
    }
    TW_IDENTITY origin = alpha;
    TW_IDENTITY otherApp{};
    otherApp.Id = app_.Id + 1000;
    EXPECT_EQ(dsm_(&origin, &otherApp, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(&origin), TWCC_BADDEST);
    EXPECT_EQ(dsm_(&origin, nullptr, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(&origin), TWCC_BADDEST);

    ASSERT_EQ(closeSource(alpha), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
    EXPECT_EQ(closeManager(), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_SEQERROR);
}

TEST_F(DataSourceManagerTest, ASourceWithoutItsEntryPointCannotBeOpened) {
    // A folder of its own: one good source, which is then replaced by a module lacking DS_Entry.
    Scratch windows;
    const std::string path = windows.path() + "/twain_32/swapped.ds";
    copyInto(kLibFolder + "/fake_alpha.ds", path);
    copyInto(kLibFolder + "/fake_noentry.ds", windows.path() + "/twain_32/lonely.ds");
    WindowsFolderScope scope(windows.path());

    ASSERT_EQ(openManager(), TWRC_SUCCESS);
    TW_IDENTITY listed{}, end{};
    ASSERT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &listed), TWRC_SUCCESS);
    EXPECT_STREQ(listed.ProductName, "Fake Alpha");
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &end), TWRC_ENDOFLIST);

    // Replaced by a new file (the old one may still be mapped), as an installer would.
    copyInto(kLibFolder + "/fake_noentry.ds", path + ".new");
    fs::rename(path + ".new", path);
    TW_IDENTITY source = listed;
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_NODS);

    // With no usable source at all there is no default either.
    fs::remove(path);
    TW_IDENTITY chosen{};
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &chosen), TWRC_FAILURE);
    EXPECT_EQ(managerCondition(), TWCC_NODS);
    EXPECT_EQ(dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &chosen), TWRC_ENDOFLIST);
    EXPECT_EQ(closeManager(), TWRC_SUCCESS);
}

} // namespace
