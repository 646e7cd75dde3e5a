// sd_rc: the resource compiler. Turns a resource script into the C++ source of a module's
// resource table.
//
//   sd_rc SCRIPT -o OUTPUT.cpp [-d DEPFILE]
//
// The depfile lists the script and every file it embeds, so the build reruns the compiler when
// any of them changes. Exit status 0 on success, 1 with a message "SCRIPT: line N: …" on error.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rc/RcCodeWriter.h"
#include "platform/rc/RcError.h"
#include "platform/rc/RcParser.h"

namespace {

std::string depEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

bool writeFileIfChanged(const std::string& path, const std::string& text) {
    {
        std::ifstream old(path, std::ios::binary);
        if (old) {
            std::string current((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
            if (current == text)
                return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

int usage() {
    std::fprintf(stderr, "usage: sd_rc SCRIPT -o OUTPUT.cpp [-d DEPFILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string script, output, depfile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "-o" || arg == "-d") && i + 1 < argc) {
            (arg == "-o" ? output : depfile) = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
            script = arg;
        } else {
            return usage();
        }
    }
    if (script.empty() || output.empty())
        return usage();

    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open the resource script\n", script.c_str());
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> dependencies{std::filesystem::absolute(script).lexically_normal().string()};
    std::string generated;
    try {
        std::filesystem::path path(script);
        // Headers are found beside the script.
        auto readInclude = [&](const std::string& name, int line) {
            std::filesystem::path header = path.parent_path() / name;
            std::ifstream in(header, std::ios::binary);
            if (!in)
                throw sdrc::RcError(line, "cannot open #include \"" + name + "\"");
            dependencies.push_back(std::filesystem::absolute(header).lexically_normal().string());
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        sdrc::RcScript parsed = sdrc::RcParser::parse(source, readInclude);
        generated = sdrc::RcCodeWriter::write(parsed, path.parent_path().string(), path.filename().string(),
                                              dependencies);
    } catch (const sdrc::RcError& e) {
        std::fprintf(stderr, "%s: %s\n", script.c_str(), e.what());
        return 1;
    }
    if (!writeFileIfChanged(output, generated)) {
        std::fprintf(stderr, "%s: cannot write %s\n", script.c_str(), output.c_str());
        return 1;
    }
    if (!depfile.empty()) {
        std::string deps = depEscape(output) + ":";
        for (const std::string& d : dependencies)
            deps += " " + depEscape(d);
        deps += "\n";
        if (!writeFileIfChanged(depfile, deps)) {
            std::fprintf(stderr, "%s: cannot write %s\n", script.c_str(), depfile.c_str());
            return 1;
        }
    }
    return 0;
}
