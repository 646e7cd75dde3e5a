#pragma once

// The three PDF renderers the MRC files are checked with (Ghostscript, MuPDF, poppler) and the command
// that renders one page with each at 100 dpi into a binary RGB PPM.

#include <string>

namespace rsttest {

enum class Renderer { Ghostscript, MuPdf, Poppler };

inline const char* name_of(Renderer r) {
    return r == Renderer::Ghostscript ? "gs" : r == Renderer::MuPdf ? "mutool" : "pdftoppm";
}

/// The shell command that renders page (1-based) of pdf into out + ".ppm".
inline std::string render_command(Renderer r, const std::string& pdf, int page, const std::string& out) {
    const std::string p = std::to_string(page);
    switch (r) {
    case Renderer::Ghostscript:
        return "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r100 -dFirstPage=" + p + " -dLastPage=" + p +
               " -o '" + out + ".ppm' '" + pdf + "'";
    case Renderer::MuPdf:
        return "mutool draw -q -r 100 -c rgb -o '" + out + ".ppm' '" + pdf + "' " + p;
    case Renderer::Poppler:
        break;
    }
    return "pdftoppm -r 100 -f " + p + " -l " + p + " -singlefile '" + pdf + "' '" + out + "'";
}

} // namespace rsttest
