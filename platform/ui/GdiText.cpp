// Faces, metrics and glyph rendering of the stand-in GDI (see GdiText_internal.h).
//
// One FreeType library and one cache of sized faces serve the process; the cache's key is what a
// LOGFONT can change about the glyphs (file, pixel size, synthetic bold and slant). Glyphs are
// loaded with hinting so that small dialog text stays crisp, rendered as 8-bit coverage (or 1-bit
// for monochrome surfaces) and cached per face and character.

#include "platform/ui/GdiText_internal.h"
#include "platform/base/CodePage.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

namespace sdui {

/// One rendered glyph: its coverage bitmap and where it sits against the pen on the baseline.
struct Glyph {
    int advance = 0;
    int left = 0; // bitmap's left edge from the pen
    int top = 0;  // bitmap's top row above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage; // rows × width, 0…255
};

/// One font file at one size with its synthetic styles.
struct SizedFace {
    FT_Face face = nullptr;
    bool embolden = false;
    bool slant = false;
    std::map<std::pair<char32_t, bool>, Glyph> glyphs; // by character and monochrome

    SizedFace() = default;
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;
    ~SizedFace() {
        if (face != nullptr)
            FT_Done_Face(face); // under the engine's lock: every face is dropped from its caches
    }
};

struct TextFace {
    SizedFace* primary = nullptr;
    int pixelSize = 0; // the em in pixels
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool fixedPitch = false;
    int underlineOffset = 0; // below the baseline
    int underlineThickness = 1;
    std::map<char32_t, SizedFace*> fallbacks; // characters the primary face lacks
    uint64_t lastUse = 0;                     // when textFace last handed it out
};

namespace {

struct Engine {
    std::recursive_mutex mutex;
    FT_Library library = nullptr;
    bool started = false;
    // Sized faces by (file, index, pixel size, embolden, slant).
    std::map<std::tuple<std::string, int, int, bool, bool>, std::unique_ptr<SizedFace>> sized;
    // Faces by the LOGFONT fields that matter.
    std::map<std::tuple<std::string, LONG, LONG, bool, bool, bool, bool, BYTE>, std::unique_ptr<TextFace>>
        faces;
    // Font files by fontconfig family and character (0: the family's own best file).
    std::map<std::pair<std::string, char32_t>, std::pair<std::string, int>> files;
    uint64_t uses = 0; // counts textFace calls, to find the face used longest ago
    size_t made = 0;   // faces made since the start
};

Engine& engine() {
    static Engine* e = new Engine(); // lives for the process: faces are handed out as raw pointers
    return *e;
}

bool startEngine() {
    Engine& e = engine();
    if (!e.started) {
        e.started = true;
        if (FT_Init_FreeType(&e.library) != 0)
            e.library = nullptr;
        // fontconfig keeps its configuration until FcFini; we hold none of its objects between
        // calls, so it is let go at exit.
        if (FcInit())
            std::atexit(FcFini);
    }
    return e.library != nullptr;
}

/// The fontconfig family a Windows face name stands for: a fixed face for the names of fixed
/// fonts, the proportional Japanese Gothic for everything else.
std::string familyFor(const LOGFONTA& font) {
    std::string name(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
    const bool fixedPitch = (font.lfPitchAndFamily & 3) == 1 /*FIXED_PITCH*/;
    static const char* const kFixedNames[] = {"Courier",       "Terminal",  "Fixedsys",  "Consolas",
                                              "ＭＳ ゴシック", "MS Gothic", "ＭＳ 明朝", "MS Mincho"};
    bool fixedName = false;
    for (const char* n : kFixedNames) {
        if (name.find(n) != std::string::npos)
            fixedName = true;
    }
    return fixedPitch || fixedName ? "IPAGothic" : "IPAPGothic";
}

/// The file fontconfig picks for `family`, or for a character the family lacks (`c` non-zero).
std::pair<std::string, int> findFile(const std::string& family, char32_t c) {
    Engine& e = engine();
    auto key = std::make_pair(family, c);
    auto it = e.files.find(key);
    if (it != e.files.end())
        return it->second;
    std::pair<std::string, int> found{std::string(), 0};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcCharSet* chars = nullptr;
    if (c != 0) {
        chars = FcCharSetCreate();
        FcCharSetAddChar(chars, static_cast<FcChar32>(c));
        FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    }
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* has = nullptr;
        bool covers = c == 0 || (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                                 FcCharSetHasChar(has, static_cast<FcChar32>(c)));
        if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            found = {reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
    }
    if (chars)
        FcCharSetDestroy(chars);
    FcPatternDestroy(pattern);
    e.files[key] = found;
    return found;
}

SizedFace* sizedFace(const std::pair<std::string, int>& file, int pixelSize, bool embolden, bool slant) {
    Engine& e = engine();
    if (file.first.empty() || !startEngine())
        return nullptr;
    auto key = std::make_tuple(file.first, file.second, pixelSize, embolden, slant);
    auto it = e.sized.find(key);
    if (it != e.sized.end())
        return it->second.get();
    auto made = std::make_unique<SizedFace>();
    if (FT_New_Face(e.library, file.first.c_str(), file.second, &made->face) != 0) {
        e.sized[key] = nullptr;
        return nullptr;
    }
    FT_Set_Pixel_Sizes(made->face, 0, static_cast<FT_UInt>(pixelSize));
    made->embolden = embolden;
    made->slant = slant;
    SizedFace* out = made.get();
    e.sized[key] = std::move(made);
    return out;
}

/// The pixel em of a LOGFONT height on `face` (loaded at any size).
int emFor(FT_Face face, LONG height) {
    if (height < 0)
        return static_cast<int>(-height);
    const int cell = height == 0 ? kDefaultCellHeight : static_cast<int>(height);
    // A positive height is the cell: the em shrinks by the face's ascent + descent (as GDI takes
    // them, from the OS/2 table's Windows metrics where there is one).
    int units = face->ascender - face->descender;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
        units = os2->usWinAscent + os2->usWinDescent;
    if (units <= 0 || face->units_per_EM == 0)
        return cell;
    return std::clamp(static_cast<int>(std::lround(static_cast<double>(cell) * face->units_per_EM / units)),
                      1, kMaxPixelHeight);
}

/// Drops the faces used longest ago once the cache is full, and the sized faces (with their
/// glyphs) that no face kept uses any more. Faces handed out stay valid until the next
/// textFace call: GDI takes a face and uses it within one call, under its own lock.
void trimFaces(Engine& e) {
    while (e.faces.size() >= kMaxCachedFaces) {
        auto oldest = e.faces.begin();
        for (auto it = e.faces.begin(); it != e.faces.end(); ++it) {
            if (it->second->lastUse < oldest->second->lastUse)
                oldest = it;
        }
        e.faces.erase(oldest);
    }
    std::set<const SizedFace*> used;
    for (const auto& [key, tf] : e.faces) {
        used.insert(tf->primary);
        for (const auto& [c, sf] : tf->fallbacks)
            used.insert(sf);
    }
    for (auto it = e.sized.begin(); it != e.sized.end();) {
        if (it->second != nullptr && used.count(it->second.get()) == 0)
            it = e.sized.erase(it);
        else
            ++it;
    }
}

/// Decodes the UTF-8 character at `at`, advancing `at`; a broken sequence gives its first byte.
char32_t nextCharacter(const std::string& s, size_t& at) {
    const SdUtf8Char c = SdDecodeUtf8(s, at);
    at += c.length;
    return c.codePoint;
}

/// The face that has `c`: the primary one, or a fallback found for the character.
SizedFace* faceFor(TextFace* tf, char32_t c) {
    if (tf->primary == nullptr)
        return nullptr;
    if (c < 0x80 || FT_Get_Char_Index(tf->primary->face, c) != 0)
        return tf->primary;
    auto it = tf->fallbacks.find(c);
    if (it != tf->fallbacks.end())
        return it->second;
    SizedFace* fallback =
        sizedFace(findFile("sans-serif", c), tf->pixelSize, tf->primary->embolden, tf->primary->slant);
    SizedFace* chosen = fallback ? fallback : tf->primary;
    tf->fallbacks[c] = chosen;
    return chosen;
}

const Glyph& glyphOf(SizedFace* sf, char32_t c, bool mono) {
    auto key = std::make_pair(c, mono);
    auto it = sf->glyphs.find(key);
    if (it != sf->glyphs.end())
        return it->second;
    Glyph g;
    FT_Face face = sf->face;
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_GlyphSlot slot = face->glyph;
        if (sf->slant) {
            FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000}; // about 12 degrees, as synthetic italics lean
            FT_Outline_Transform(&slot->outline, &shear);
        }
        FT_Pos extra = 0;
        if (sf->embolden) {
            extra = std::max<FT_Pos>(64, FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24);
            FT_Outline_Embolden(&slot->outline, extra);
        }
        g.advance = static_cast<int>((slot->advance.x + extra + 32) >> 6);
        if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<int>(bm.width);
            g.rows = static_cast<int>(bm.rows);
            g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows), 0);
            for (int row = 0; row < g.rows; ++row) {
                const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
                uint8_t* dst = g.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width);
                for (int col = 0; col < g.width; ++col) {
                    dst[col] = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                   ? ((src[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0)
                                   : src[col];
                }
            }
        }
    } else if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
        g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    return sf->glyphs.emplace(key, std::move(g)).first->second;
}

} // namespace

const TextFace* textFace(const LOGFONTA& font) {
    Engine& e = engine();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    startEngine();
    const std::string family = familyFor(font);
    const bool bold = font.lfWeight >= 600;
    const bool italic = font.lfItalic != 0;
    // Heights beyond what a screen shows are cut to the largest face made (a height of LONG_MIN
    // has no magnitude of its own).
    const LONG height = std::clamp<LONG>(font.lfHeight, -kMaxPixelHeight, kMaxPixelHeight);
    auto key = std::make_tuple(family, height, font.lfWeight, italic, font.lfUnderline != 0,
                               font.lfStrikeOut != 0, bold, font.lfPitchAndFamily);
    auto it = e.faces.find(key);
    if (it != e.faces.end()) {
        it->second->lastUse = ++e.uses;
        return it->second.get();
    }
    trimFaces(e);
    ++e.made;
    auto tf = std::make_unique<TextFace>();
    tf->lastUse = ++e.uses;
    tf->weight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
    tf->italic = italic;
    tf->underline = font.lfUnderline != 0;
    tf->strikeOut = font.lfStrikeOut != 0;
    tf->fixedPitch = family == "IPAGothic";
    const std::pair<std::string, int> file = findFile(family, 0);
    // Size the face once at 16 pixels to learn its proportions, then at the em the height asks for.
    if (SizedFace* probe = sizedFace(file, 16, false, false)) {
        tf->pixelSize = emFor(probe->face, height);
        tf->primary = sizedFace(file, tf->pixelSize, bold, italic);
    }
    if (tf->primary != nullptr) {
        FT_Face face = tf->primary->face;
        const FT_Size_Metrics& m = face->size->metrics;
        int ascentUnits = face->ascender;
        int descentUnits = -face->descender;
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
        tf->ascent = scaleFontUnits(ascentUnits, tf->pixelSize, face->units_per_EM, (m.ascender + 63) >> 6);
        tf->descent =
            scaleFontUnits(descentUnits, tf->pixelSize, face->units_per_EM, (-m.descender + 63) >> 6);
        if (height >= 0) {
            // A cell height is kept exactly, shared out between ascent and descent.
            const int cell = height == 0 ? kDefaultCellHeight : static_cast<int>(height);
            tf->ascent = static_cast<int>(std::lround(static_cast<double>(cell) * ascentUnits /
                                                      std::max(1, ascentUnits + descentUnits)));
            tf->descent = cell - tf->ascent;
        }
        tf->internalLeading = std::max(0, tf->ascent + tf->descent - tf->pixelSize);
        tf->maxCharWidth = static_cast<int>((m.max_advance + 63) >> 6);
        // The average width as GDI gives it: the weighted mean of the lower-case letters and space.
        int sum = 0;
        for (char c = 'a'; c <= 'z'; ++c)
            sum += glyphOf(tf->primary, static_cast<char32_t>(c), false).advance;
        tf->aveCharWidth = std::max(1, (sum + 13) / 26);
        tf->underlineThickness =
            std::max(1, scaleFontUnits(face->underline_thickness, tf->pixelSize, face->units_per_EM, 1));
        tf->underlineOffset =
            std::max(1, scaleFontUnits(-face->underline_position, tf->pixelSize, face->units_per_EM, 1));
    } else {
        // No font on the machine: keep sizes sensible so that layout still works.
        tf->pixelSize = height < 0 ? static_cast<int>(-height) : height == 0 ? kDefaultCellHeight : height;
        tf->ascent = tf->pixelSize * 4 / 5;
        tf->descent = tf->pixelSize - tf->ascent;
        tf->aveCharWidth = std::max(1, tf->pixelSize / 2);
        tf->maxCharWidth = tf->pixelSize;
    }
    const TextFace* out = tf.get();
    e.faces[key] = std::move(tf);
    return out;
}

int scaleFontUnits(long units, int pixelSize, int unitsPerEm, int fallback) {
    if (unitsPerEm <= 0)
        return std::clamp(fallback, -kMaxPixelHeight, kMaxPixelHeight);
    const double pixels = std::ceil(static_cast<double>(units) * pixelSize / unitsPerEm);
    return static_cast<int>(
        std::clamp(pixels, -static_cast<double>(kMaxPixelHeight), static_cast<double>(kMaxPixelHeight)));
}

size_t cachedTextFaces() {
    Engine& e = engine();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    return e.faces.size();
}

size_t textFacesMade() {
    Engine& e = engine();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    return e.made;
}

TEXTMETRICA textMetrics(const TextFace* face) {
    TEXTMETRICA tm{};
    tm.tmAscent = face->ascent;
    tm.tmDescent = face->descent;
    tm.tmHeight = face->ascent + face->descent;
    tm.tmInternalLeading = face->internalLeading;
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = face->aveCharWidth;
    tm.tmMaxCharWidth = face->maxCharWidth;
    tm.tmWeight = face->weight;
    tm.tmItalic = face->italic ? 1 : 0;
    tm.tmUnderlined = face->underline ? 1 : 0;
    tm.tmStruckOut = face->strikeOut ? 1 : 0;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = '?';
    tm.tmBreakChar = ' ';
    // As GDI has it, the bit is set for a variable-pitch font.
    tm.tmPitchAndFamily = static_cast<BYTE>((face->fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_TRUETYPE);
    tm.tmCharSet = SHIFTJIS_CHARSET;
    return tm;
}

std::vector<size_t> textCharacterBytes(const std::string& utf8) {
    std::vector<size_t> bytes;
    for (size_t at = 0; at < utf8.size();) {
        const size_t from = at;
        nextCharacter(utf8, at);
        bytes.push_back(at - from);
    }
    return bytes;
}

std::vector<int> textAdvances(const TextFace* constFace, const std::string& utf8) {
    Engine& e = engine();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    TextFace* face = const_cast<TextFace*>(constFace); // the fallback cache grows behind the const face
    std::vector<int> advances;
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = nextCharacter(utf8, at);
        SizedFace* sf = faceFor(face, c);
        advances.push_back(sf ? glyphOf(sf, c, false).advance : face->aveCharWidth);
    }
    return advances;
}

int renderText(const TextFace* constFace, const std::string& utf8, int x, int y, bool mono,
               const std::function<void(int, int, uint8_t)>& plot) {
    Engine& e = engine();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    TextFace* face = const_cast<TextFace*>(constFace);
    const int baseline = y + face->ascent;
    int pen = x;
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = nextCharacter(utf8, at);
        SizedFace* sf = faceFor(face, c);
        if (sf == nullptr) {
            pen += face->aveCharWidth;
            continue;
        }
        const Glyph& g = glyphOf(sf, c, mono);
        for (int row = 0; row < g.rows; ++row) {
            const uint8_t* cov = g.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width);
            for (int col = 0; col < g.width; ++col) {
                if (cov[col] != 0)
                    plot(pen + g.left + col, baseline - g.top + row, mono ? 255 : cov[col]);
            }
        }
        pen += g.advance;
    }
    const auto rule = [&](int top) {
        for (int row = 0; row < face->underlineThickness; ++row) {
            for (int px = x; px < pen; ++px)
                plot(px, top + row, 255);
        }
    };
    if (face->underline)
        rule(baseline + face->underlineOffset);
    if (face->strikeOut)
        rule(baseline - face->ascent / 3);
    return pen - x;
}

} // namespace sdui
