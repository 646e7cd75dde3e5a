// The folder scripts/run.sh runs scandesk in, as scripts/run-folder.sh lays it out: the scripted
// session starts from a fresh folder; the desktop keeps what a person made between starts and
// names each start's port in the source's profile. The build is a stand-in of a few small files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/Profile.h"
#include "tests/common/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(SD_TEST_DATA_DIR) + "/../../scripts/run-folder.sh";

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed text
// comparison. Binary mode keeps line breaks as they are on disk.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test prepares a small build folder, runs the real script through lay, and then reads the
// files it left under run(). A start is one call of lay, and what survives between two calls is
// what the tests are about.
class RunFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(build() + "/lib");
        // Each file's text carries its own name, for example "built netsource.ds", so a comparison
        // tells which file was copied and from which build.
        for (const char* name : {"libtwain_32.so", "netsource.ds", "libcompactpdf.so", "compactpdf.ini",
                                 "nlay200.cfg", "nlay300.cfg"})
            write(build() + "/lib/" + name, std::string("built ") + name);
    }

    /// One start's set-up; answers the script's exit status.
    int lay(int port, const char* kind) {
        // The paths are in single quotes because folder names may have blanks. Both output streams
        // go to out.txt, which log() reads for the failure messages.
        const std::string command = "'" + kScript + "' '" + build() + "' '" + run() + "' " +
                                    std::to_string(port) + " " + kind + " > '" + dir_.file("out.txt") +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        // system() answers a wait status, not the exit code: a script ending with 1 has to be
        // unpacked to give 1. A script that did not end normally gives -1, which no test takes for
        // success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string build() const { return dir_.file("build"); }
    std::string run() const { return dir_.file("run"); }
    std::string appProfile() const { return run() + "/data/Lumora Grand/scandesk.INI"; }
    std::string sourceProfile() const { return run() + "/data/Lumora Hub/netsource.INI"; }
    /// Where the source keeps a person's settings and favourites: under the documents folder.
    std::string favourite() const { return run() + "/documents/Scans/N42K/favorite/Letters.fav"; }
    std::string settings() const { return run() + "/documents/Scans/N42K/PrivteSettings.Ini"; }
    // Holds the latest start's output, since each call of lay overwrites the file.
    std::string log() const { return readText(dir_.file("out.txt")); }

    static void write(const std::string& path, const std::string& text) {
        // An output stream does not create folders, so the parents are made first.
        fs::create_directories(fs::path(path).parent_path());
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the script runs.
        std::ofstream(path, std::ios::binary) << text;
    }
    static int portIn(const std::string& profile) {
        // The fallback of -1 is no port, so a missing section or key cannot pass for a number the
        // script wrote.
        return static_cast<int>(GetPrivateProfileIntA("Debug", "http port", -1, profile.c_str()));
    }
    static std::string value(const std::string& profile, const char* section, const char* key) {
        char buffer[256] = {};
        // The fallback text tells a missing key from one that is present but empty.
        GetPrivateProfileStringA(section, key, "(none)", buffer, sizeof buffer, profile.c_str());
        return buffer;
    }

    /// What a person's first start leaves: scandesk's settings, the source's own keys beside the
    /// port, its settings and a favourite, the compression library's settings.
    void leaveWhatAPersonMakes() {
        // Call it after a first lay, which creates the data folders. Startup becomes 1, the
        // opposite of the script's own 0, so a profile that was laid out again can be told from
        // one that was kept. The port is left alone.
        WritePrivateProfileStringA("Settings", "Startup", "1", appProfile().c_str());
        WritePrivateProfileStringA("Settings", "Folder", "/home/person/scans", appProfile().c_str());
        WritePrivateProfileStringA("Debug", "log level", "3", sourceProfile().c_str());
        WritePrivateProfileStringA("Server", "last", "127.0.0.1", sourceProfile().c_str());
        write(settings(), "[Scan]\nResolution=600\n");
        write(favourite(), "[Favorite]\nComment=letters to the bank\n");
        write(run() + "/windows/compactpdf.ini", "[Settings]\nLogLevel=2\n");
    }

    sdtest::ScratchFolder dir_{"sd_run_folder"};
};

TEST_F(RunFolderTest, TheDesktopsSecondStartFindsWhatTheFirstLeft) {
    // The checks after this one read what the script made, so a failed start stops the test and
    // shows the script's output.
    ASSERT_EQ(lay(8470, "keep"), 0) << log();
    // A new folder: scandesk starts without its start-up choice, the source finds the simulator.
    EXPECT_EQ(value(appProfile(), "Settings", "Startup"), "0");
    EXPECT_EQ(portIn(sourceProfile()), 8470);
    EXPECT_EQ(readText(run() + "/windows/twain_32/netsource.ds"), "built netsource.ds");

    leaveWhatAPersonMakes();
    write(run() + "/runtime/lock", "the first start's lock");
    // The library changes between the starts, so a copy left over from the first start would still
    // read "built netsource.ds".
    write(build() + "/lib/netsource.ds", "built again");

    // The new port is the one value in the source's profile that must change; its other keys are
    // checked for having stayed.
    ASSERT_EQ(lay(8471, "keep"), 0) << log();
    EXPECT_EQ(value(appProfile(), "Settings", "Startup"), "1");
    EXPECT_EQ(value(appProfile(), "Settings", "Folder"), "/home/person/scans");
    EXPECT_EQ(portIn(sourceProfile()), 8471) << readText(sourceProfile());
    EXPECT_EQ(value(sourceProfile(), "Debug", "log level"), "3");
    EXPECT_EQ(value(sourceProfile(), "Server", "last"), "127.0.0.1");
    EXPECT_EQ(readText(settings()), "[Scan]\nResolution=600\n");
    EXPECT_EQ(readText(favourite()), "[Favorite]\nComment=letters to the bank\n");
    EXPECT_EQ(readText(run() + "/windows/compactpdf.ini"), "[Settings]\nLogLevel=2\n");
    // The libraries are this build's; the lock's machine is new.
    EXPECT_EQ(readText(run() + "/windows/twain_32/netsource.ds"), "built again");
    EXPECT_FALSE(fs::exists(run() + "/runtime/lock"));
    EXPECT_TRUE(fs::is_directory(run() + "/runtime"));
}

TEST_F(RunFolderTest, TheScriptedSessionStartsFromAFreshFolder) {
    ASSERT_EQ(lay(8470, "fresh"), 0) << log();
    leaveWhatAPersonMakes();

    // Another port than before, so a source profile left from the first start would be noticed.
    ASSERT_EQ(lay(8472, "fresh"), 0) << log();
    // The whole text is compared, so that a leftover key such as Folder fails here. Looking up
    // single values would miss it.
    EXPECT_EQ(readText(appProfile()), "[Settings]\nStartup=0\n");
    EXPECT_EQ(readText(sourceProfile()), "[Debug]\nhttp port=8472\n");
    // The counterpart of the keep case: here the build's own file replaces the one with the
    // person's log level.
    EXPECT_EQ(readText(run() + "/windows/compactpdf.ini"), "built compactpdf.ini");
    EXPECT_FALSE(fs::exists(settings()));
    EXPECT_FALSE(fs::exists(favourite()));
    for (const char* folder :
         {"windows/twain_32", "data/Lumora Hub", "data/Lumora Grand", "documents", "runtime"})
        EXPECT_TRUE(fs::is_directory(run() + "/" + folder)) << folder;
}

TEST_F(RunFolderTest, TheSourcesProfileNamesThisStartsPortAndKeepsEverythingElse) {
    struct Case {
        const char* name;
        const char* profile;
    };
    const Case cases[] = {
        {"empty", ""},
        {"no debug section", "[Server]\nlast=127.0.0.1\n"},
        {"debug section last, without the port", "[Server]\nlast=127.0.0.1\n[Debug]\nlog level=3\n"},
        {"debug section without the port, before another section",
         "[Debug]\nlog level=3\n[Server]\nlast=127.0.0.1\n"},
        {"the port before another section",
         "[Debug]\nhttp port=9000\nlog level=3\n[Server]\nlast=127.0.0.1\n"},
        {"names in other case, blanks around them",
         "[ debug ]\n  HTTP Port = 9000\nlog level=3\n[Server]\nlast=127.0.0.1\n"},
        {"a port key in another section", "[Server]\nhttp port=1\nlast=127.0.0.1\n[Debug]\nlog level=3\n"},
        {"without a last line break", "[Server]\nlast=127.0.0.1\n[Debug]\nhttp port=9000"},
    };
    // The first start makes the folders. Each case below then replaces the source's profile and
    // starts again with keep, which has to edit what it finds.
    ASSERT_EQ(lay(8470, "keep"), 0) << log();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(sourceProfile(), c.profile);
        ASSERT_EQ(lay(8473, "keep"), 0) << log();
        const std::string text = readText(sourceProfile());
        EXPECT_EQ(portIn(sourceProfile()), 8473) << text;
        // What must survive depends on the case, so each check runs only if its key was in the
        // profile to begin with. The empty profile is checked for the port alone.
        const std::string original = c.profile;
        if (original.find("last=") != std::string::npos) {
            EXPECT_EQ(value(sourceProfile(), "Server", "last"), "127.0.0.1") << text;
        }
        if (original.find("log level") != std::string::npos) {
            EXPECT_EQ(value(sourceProfile(), "Debug", "log level"), "3") << text;
        }
        // The same key name under another section belongs to that section: Server must still say 1
        // while Debug receives 8473.
        if (original.find("[Server]\nhttp port=1") != std::string::npos) {
            EXPECT_EQ(value(sourceProfile(), "Server", "http port"), "1") << text;
        }
        // 9000 is the old port in these cases. Finding it would mean that the new key was added
        // beside the old one, which reading a single value could hide.
        EXPECT_EQ(text.find("9000"), std::string::npos) << "one port key: " << text;
    }
}

TEST_F(RunFolderTest, ABadCallIsRefusedWithAStatus) {
    // The kind must be one of two words. Any other ends with status 1 and a message naming both.
    EXPECT_EQ(lay(8470, "again"), 1) << log();
    EXPECT_NE(log().find("fresh or keep"), std::string::npos) << log();
    // Port and kind are valid this time, so the failure comes from the missing file. No particular
    // status is asked for, just one other than 0.
    fs::remove(build() + "/lib/netsource.ds");
    EXPECT_NE(lay(8470, "fresh"), 0) << "a build without the source";
}

} // namespace
