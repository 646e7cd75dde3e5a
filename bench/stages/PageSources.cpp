#include "bench/stages/PageSources.h"

#include <algorithm>
#include <cmath>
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

Page make_scan_like(const Page& clean, double skewDegrees, double noiseSigma) {
    const int w = clean.width, h = clean.height;
    Page turned = clean;
    const double a = skewDegrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = w / 2.0, cy = h / 2.0;
    auto sample = [&](int x, int y, int k) -> double {
        return x < 0 || y < 0 || x >= w || y >= h ? 255.0 : clean.row(y)[3 * x + k];
    };
    for (int y = 0; y < h; ++y) {
        uint8_t* out = turned.bytes.data() + turned.line_bytes() * y;
        for (int x = 0; x < w; ++x) {
            const double sx = c * (x - cx) + s * (y - cy) + cx, sy = -s * (x - cx) + c * (y - cy) + cy;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int k = 0; k < 3; ++k) {
                const double v = (1 - fy) * ((1 - fx) * sample(x0, y0, k) + fx * sample(x0 + 1, y0, k)) +
                                 fy * ((1 - fx) * sample(x0, y0 + 1, k) + fx * sample(x0 + 1, y0 + 1, k));
                out[3 * x + k] = static_cast<uint8_t>(v + 0.5);
            }
        }
    }
    // Blur (the border rows and columns are kept), paper tint, noise.
    Page page = turned;
    const size_t line = turned.line_bytes();
    const int tint[3] = {250, 246, 236};
    uint64_t seed = 99;
    auto uniform = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return ((seed >> 11) + 0.5) / 9007199254740992.0;
    };
    for (int y = 0; y < h; ++y) {
        uint8_t* out = page.bytes.data() + line * y;
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 3; ++k) {
                int v = turned.row(y)[3 * x + k];
                if (x > 0 && y > 0 && x + 1 < w && y + 1 < h) {
                    int sum = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        const uint8_t* r = turned.row(y + dy) + 3 * x + k;
                        sum += (r[-3] + 2 * r[0] + r[3]) * (dy == 0 ? 2 : 1);
                    }
                    v = (sum + 8) / 16;
                }
                v = v * tint[k] / 255;
                const double n =
                    std::sqrt(-2.0 * std::log(uniform())) * std::cos(2 * M_PI * uniform()) * noiseSigma;
                out[3 * x + k] = static_cast<uint8_t>(std::clamp(v + n + 0.5, 0.0, 255.0));
            }
        }
    }
    return page;
}

long count_flat_blocks(const Page& page) {
    long flat = 0;
    for (int by = 0; by + 8 <= page.height; by += 8) {
        for (int bx = 0; bx + 8 <= page.width; bx += 8) {
            const uint8_t* first = page.row(by) + 3 * bx;
            bool same = true;
            for (int y = 0; y < 8 && same; ++y) {
                const uint8_t* r = page.row(by + y) + 3 * bx;
                for (int x = 0; x < 8 && same; ++x) {
                    same = r[3 * x] == first[0] && r[3 * x + 1] == first[1] && r[3 * x + 2] == first[2];
                }
            }
            flat += same ? 1 : 0;
        }
    }
    return flat;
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
