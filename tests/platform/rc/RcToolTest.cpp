// The sd_rc program as the build runs it: output, depfile, and errors naming script and line.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RcToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sd_rc_tool_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs sd_rc on `script` (written to the folder); answers the exit status, stderr in *errors.
    int run(const std::string& script, std::string* errors) {
        std::ofstream(folder_ / "app.rc", std::ios::binary) << script;
        const std::string command = std::string("'") + SD_BIN_DIR + "/sd_rc' '" +
                                    (folder_ / "app.rc").string() + "' -o '" +
                                    (folder_ / "out.cpp").string() + "' -d '" + (folder_ / "out.d").string() +
                                    "' 2> '" + (folder_ / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        *errors = readAll(folder_ / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder_;
};

TEST_F(RcToolTest, WritesSourceAndDepfile) {
    std::ofstream(folder_ / "ids.h") << "#define IDB_LOGO 131\n";
    std::ofstream(folder_ / "logo.png", std::ios::binary) << "PNG";
    std::string errors;
    ASSERT_EQ(run("#include \"ids.h\"\nIDB_LOGO PNG \"logo.png\"\n", &errors), 0) << errors;
    EXPECT_NE(readAll(folder_ / "out.cpp").find("{0, \"PNG\", 131, nullptr, kResource0, 3}"),
              std::string::npos);
    // The depfile names the output, then the script, the header and the embedded file.
    const std::string deps = readAll(folder_ / "out.d");
    EXPECT_EQ(deps.rfind((folder_ / "out.cpp").string() + ":", 0), 0u) << deps;
    for (const char* file : {"app.rc", "ids.h", "logo.png"}) {
        SCOPED_TRACE(file);
        EXPECT_NE(deps.find(" " + (folder_ / file).string()), std::string::npos) << deps;
    }
}

TEST_F(RcToolTest, ErrorsNameScriptAndLineAndWriteNothing) {
    struct Case {
        const char* reason;
        std::string script;
        std::string message;
    };
    const Case cases[] = {
        {"a script error", "STRINGTABLE\nBEGIN\n  1 \"open\nEND\n", "app.rc: line 3: string is not closed"},
        {"a missing header", "\n#include \"absent.h\"\n",
         "app.rc: line 2: cannot open #include \"absent.h\""},
        {"a missing embedded file", "7 PNG \"absent.png\"\n", "app.rc: line 1: cannot read resource file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string errors;
        EXPECT_EQ(run(c.script, &errors), 1);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(folder_ / "out.cpp"));
    }
}

} // namespace
