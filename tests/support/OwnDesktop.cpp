// Every test program is a desktop of its own. The processes of one desktop find each other's
// windows (FindWindowA asks the others through sockets named after the desktop) and share its named
// mutexes, and the desktop is named after the runtime folder; test programs that ctest runs side
// by side, started with one environment, would otherwise see and take each other's windows (a case
// that checks that its own dialog or menu has gone finds a sibling's). The runtime folder of this
// program is made for it here, before its cases run; programs it starts inherit it and so share its
// desktop, as they should. The folder it was started with stays in SD_TEST_OUTER_RUNTIME_DIR, for
// the case that checks this.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnDesktop {
public:
    OwnDesktop() {
        const char* outer = std::getenv("XDG_RUNTIME_DIR");
        setenv("SD_TEST_OUTER_RUNTIME_DIR", outer != nullptr ? outer : "", 1);
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "sd-test-desktop-XXXXXX").string();
        if (error || mkdtemp(pattern.data()) == nullptr)
            return; // the inherited folder serves, as before
        folder_ = pattern;
        owner_ = getpid();
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    ~OwnDesktop() {
        // A child that ends through exit() leaves the folder to the program that made it.
        if (folder_.empty() || getpid() != owner_)
            return;
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    OwnDesktop(const OwnDesktop&) = delete;
    OwnDesktop& operator=(const OwnDesktop&) = delete;

private:
    std::string folder_;
    pid_t owner_ = 0;
};

const OwnDesktop gOwnDesktop;

} // namespace
