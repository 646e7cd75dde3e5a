#include "bench/stages/PageSources.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace stagebench {
namespace {

const char* const kDocuments[] = {
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
};

// The next number of a PNM header, passing over white space and comments; -1 when there is none.
int pnm_number(FILE* f) {
    int ch = std::fgetc(f);
    for (;;) {
        if (ch == '#') {
            while (ch != '\n' && ch != EOF) {
                ch = std::fgetc(f);
            }
        } else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            ch = std::fgetc(f);
        } else {
            break;
        }
    }
    int value = -1;
    while (ch >= '0' && ch <= '9' && value < 100000) {
        value = (value < 0 ? 0 : value * 10) + (ch - '0');
        ch = std::fgetc(f);
    }
    return value; // the one white-space byte after the number is consumed
}

// Reads a binary PNM (P4 or P6, 8-bit).
bool read_pnm(const std::string& path, Page* page) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    const int m0 = std::fgetc(f);
    const int m1 = std::fgetc(f);
    const bool colour = m0 == 'P' && m1 == '6';
    bool ok = m0 == 'P' && (m1 == '6' || m1 == '4');
    const int w = ok ? pnm_number(f) : -1;
    const int h = ok ? pnm_number(f) : -1;
    ok = ok && w > 0 && h > 0 && w <= 20000 && h <= 20000 && (!colour || pnm_number(f) == 255);
    if (ok) {
        page->width = w;
        page->height = h;
        page->samples = colour ? 3 : 0;
        page->bytes.resize(page->line_bytes() * h);
        ok = std::fread(page->bytes.data(), 1, page->bytes.size(), f) == page->bytes.size();
    }
    std::fclose(f);
    return ok;
}

} // namespace

Page render_document_page(bool colour) {
    Page a4;
    a4.width = kA4Width;
    a4.height = kA4Height;
    a4.samples = colour ? 3 : 0;
    a4.bytes.assign(a4.line_bytes() * a4.height, colour ? 0xFF : 0x00);
    const std::string out = "/tmp/stagebench_" + std::to_string(getpid()) + (colour ? ".ppm" : ".pbm");
    for (const char* doc : kDocuments) {
        if (access(doc, R_OK) != 0) {
            continue;
        }
        const std::string cmd =
            std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -dFirstPage=8 -dLastPage=8 -r300 ") +
            (colour ? "-sDEVICE=ppmraw" : "-sDEVICE=pbmraw") + " -o " + out + " '" + doc +
            "' >/dev/null 2>&1";
        Page rendered;
        if (std::system(cmd.c_str()) != 0 || !read_pnm(out, &rendered)) {
            continue;
        }
        std::remove(out.c_str());
        const int w = rendered.width < a4.width ? rendered.width : a4.width;
        const int h = rendered.height < a4.height ? rendered.height : a4.height;
        const size_t copy = colour ? static_cast<size_t>(w) * 3 : static_cast<size_t>(w) / 8;
        for (int y = 0; y < h; ++y) {
            std::memcpy(a4.bytes.data() + a4.line_bytes() * y, rendered.row(y), copy);
        }
        return a4;
    }
    return Page{};
}

bool write_ppm(const Page& page, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", page.width, page.height);
    const bool ok = std::fwrite(page.bytes.data(), 1, page.bytes.size(), f) == page.bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace stagebench
