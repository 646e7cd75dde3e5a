// scanserver: the scan-server simulator as a program, for the demo and for tests that need a
// separate process. Prints "scanserver listening on 127.0.0.1:PORT" once it serves and runs until
// SIGINT or SIGTERM.

#include "tools/scanserver/ScanServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: scanserver [--port N] [--script FILE] [--log FILE] [--dpi N] [--platen FILE.pnm]... "
                 "[--feeder FILE.pnm]...\n"
                 "  --dpi N: the resolution the pages named after it were made at (0: unknown, served\n"
                 "  at their own size whatever resolution a job asks for)\n");
}

} // namespace

int main(int argc, char** argv) {
    scanserver::ScanServer server;
    long port = 0;
    unsigned pageDpi = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        std::string error;
        if (arg == "--port") {
            char* end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "scanserver: port \"%s\" is not a number from 0 to 65535\n",
                             value.c_str());
                return 2;
            }
        } else if (arg == "--dpi") {
            char* end = nullptr;
            const long dpi = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || dpi < 0 || dpi > 4800) {
                std::fprintf(stderr, "scanserver: resolution \"%s\" is not a number from 0 to 4800\n",
                             value.c_str());
                return 2;
            }
            pageDpi = static_cast<unsigned>(dpi);
        } else if (arg == "--script") {
            if (!server.loadScript(value, &error)) {
                std::fprintf(stderr, "scanserver: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--log") {
            server.setLogFile(value);
        } else if (arg == "--platen" || arg == "--feeder") {
            scanserver::Page page;
            if (!scanserver::readPnm(value, &page, &error)) {
                std::fprintf(stderr, "scanserver: %s\n", error.c_str());
                return 2;
            }
            page.dpi = pageDpi;
            arg == "--platen" ? server.addPlatenPage(std::move(page)) : server.addFeederPage(std::move(page));
        } else {
            usage();
            return 2;
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before any thread starts, so all inherit it

    std::string error;
    if (!server.start(static_cast<uint16_t>(port), &error)) {
        std::fprintf(stderr, "scanserver: cannot listen on %s\n", error.c_str());
        return 1;
    }
    std::printf("scanserver listening on 127.0.0.1:%u\n", server.port());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
