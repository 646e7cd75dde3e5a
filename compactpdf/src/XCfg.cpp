/*
 * Turns the element tree of a parameter file into typed values and fills the context's NLayParams
 * with them. A key is translated into a path, the element is looked up, and the number comes from
 * its child "I" or "D", or, for an array, from its attributes and children. A missing scalar ends
 * the load through NLay_Fail, which does not return, while a missing array gives null and size 0.
 * Fields set before a failure keep their values, so the caller has to discard the context.
 */
#include "compactpdf/src/XCfg.h"

#include "compactpdf/src/NLayFail.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace {

constexpr const char* kXCfgUnit = ".\\src\\XCfg.cpp";

// Decimal conversion that stops at the first non-digit; saturates instead of overflowing.
int ParseInt(const char* text) {
    // Absent text counts as 0, as does text without leading digits; "12abc" gives 12.
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap is one above INT_MAX so that INT_MIN stays reachable: "-2147483648" is held as
        // 2147483648 and then negated. Without the minus sign the same text is lowered to
        // 2147483647 below. Capping at each digit also keeps the long long from overflowing.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// Path name of an element with every "/" written as "_", in pool 0.
char* UnderscorePath(XMLElement* element) {
    // With a null ancestor the path starts at the root, so NLAY under a root named P gives
    // "P_NLAY".
    char* path = XML_PathNameFrom(element, nullptr);
    for (char* p = path; p != nullptr && *p != '\0'; ++p)
        if (*p == '/')
            *p = '_';
    return path;
}

// Null covers a missing element, a missing child and a child with blank content; the callers treat
// the three alike.
const char* ValueOf(XMLElement* element, const char* key, const char* child) {
    XMLElement* e = XCfg_GetElement(element, key);
    return e != nullptr ? XML_GetChildContent(e, child) : nullptr;
}

[[noreturn]] void NoContent(XMLElement* element, const char* key, const char* format, int line) {
    char* path = UnderscorePath(element);
    // The path is not released here because the next call does not return; it stays a tracked
    // block of the context.
    SState_Message(element->ctx, format, path, key);
    NLay_Fail(element->ctx, kXCfgUnit, line);
}

int IntAttribute(const XMLElement* e, const char* name, int fallback) {
    const char* v = XML_GetAttribute(e, name);
    return v != nullptr ? ParseInt(v) : fallback;
}

} // namespace

XMLElement* XCfg_GetElement(XMLElement* element, const char* key) {
    SState* ctx = element->ctx;
    // The key is copied because the separators are rewritten in place: "A_B" is looked up as
    // "A/B". An element whose own name holds an underscore can therefore not be reached by key.
    char* path = SState_StrDup(ctx, key);
    for (char* p = path; *p != '\0'; ++p)
        if (*p == '_')
            *p = '/';
    XMLElement* found = XML_FindElement(element, path);
    SState_Free(ctx, path);
    if (found == nullptr) {
        char* where = UnderscorePath(element);
        SState_Info(ctx, "  Info: %s not found in %s\n", key, where);
        SState_Free(ctx, where);
    }
    return found;
}

int XCfg_GetInt(XMLElement* element, const char* key) {
    const char* v = ValueOf(element, key, "I");
    if (v == nullptr)
        NoContent(element, key, "  XCfg_GetInt: NO CONTENT I in %s.%s\n", __LINE__);
    return ParseInt(v);
}

double XCfg_GetDbl(XMLElement* element, const char* key) {
    const char* v = ValueOf(element, key, "D");
    if (v == nullptr)
        NoContent(element, key, "  XCfg_GetInt: NO CONTENT D in %s.%s\n", __LINE__);
    // std::from_chars ignores the locale, so the decimal separator is a point. It skips no leading
    // blanks and takes no "+"; when it cannot convert, the value stays 0.0.
    double value = 0.0;
    std::from_chars(v, v + std::strlen(v), value);
    return value;
}

unsigned char* XCfg_GetUChAry(XMLElement* element, const char* key, int* size) {
    if (size != nullptr)
        *size = 0;
    XMLElement* e = XCfg_GetElement(element, key);
    if (e == nullptr)
        return nullptr;
    // The fallbacks 256 and -1 lie outside the accepted range, so leaving out CfgMax or CfgMin is
    // refused like a bad value.
    const int cfgMax = IntAttribute(e, "CfgMax", 256);
    const int cfgMin = IntAttribute(e, "CfgMin", -1);
    const int cfgSiz = IntAttribute(e, "CfgSiz", -1);
    // Range and size are checked before anything is allocated: a tiny file must not
    // be able to ask for gigabytes.
    if (cfgMax > 255 || cfgMin < 0 || cfgSiz > kXCfgMaxArray) {
        SState_Message(element->ctx, "  XCfg_GetUChAry: %s: Data out of range\n", key);
        NLay_Fail(element->ctx, kXCfgUnit, __LINE__);
    }
    unsigned char* values = nullptr;
    if (cfgSiz > 0) {
        values = static_cast<unsigned char*>(SState_Calloc(element->ctx, static_cast<size_t>(cfgSiz), 1));
        int i = 0;
        // Children are taken in document order whatever their names. Surplus ones are ignored, and
        // missing ones leave the zeros of the allocation. Each value keeps its low 8 bits, so 300
        // is stored as 44.
        for (XMLElement* c = e->child; c != nullptr && i < cfgSiz; c = c->next)
            values[i++] = static_cast<unsigned char>(ParseInt(c->content) & 0xFF);
    }
    if (size != nullptr)
        *size = cfgSiz;
    return values;
}

int XCfg_LoadNLayParams(SState* ctx, XMLElement* nlay) {
    NLayParams& p = ctx->params;
    p.LumFilter = XCfg_GetInt(nlay, "LumFilter");
    p.EnClrFilter = XCfg_GetInt(nlay, "EnClrFilter");
    p.NonLinSrcTrc = XCfg_GetUChAry(nlay, "NonLinSrcTrc", &p.NonLinSrcTrcSize);
    p.SegLumHiConThr = XCfg_GetInt(nlay, "SegLumHiConThr");
    p.SegLumLoConThr = XCfg_GetInt(nlay, "SegLumLoConThr");
    p.SegClrConThr = XCfg_GetInt(nlay, "SegClrConThr");
    p.T2BTECTab = XCfg_GetUChAry(nlay, "T2BTECTab", &p.T2BTECTabSize);
    p.TECFilterEn = XCfg_GetInt(nlay, "TECFilterEn");
    p.MinArea = XCfg_GetInt(nlay, "MinArea");
    p.MaxAspect = XCfg_GetInt(nlay, "MaxAspect");
    p.MinDensityPcnt = XCfg_GetInt(nlay, "MinDensityPcnt");
    p.MaxDimension = XCfg_GetInt(nlay, "MaxDimension");
    p.MaxWtArea = XCfg_GetInt(nlay, "MaxWtArea");
    p.MaxWtAreaWtThr = XCfg_GetInt(nlay, "MaxWtAreaWtThr");
    p.Blob2EnhClrVarLim = XCfg_GetInt(nlay, "Blob2EnhClrVarLim");
    p.NbrDistFac = XCfg_GetDbl(nlay, "NbrDistFac");
    p.NbrMaxContext = XCfg_GetInt(nlay, "NbrMaxContext");
    p.ClusterBinSizeLg = XCfg_GetInt(nlay, "ClusterBinSizeLg");
    p.ClusterMrgClrDist = XCfg_GetInt(nlay, "ClusterMrgClrDist");
    p.ClusterMrgClrDistBW = XCfg_GetInt(nlay, "ClusterMrgClrDistBW");
    p.ClusterMarkedPctLim = XCfg_GetInt(nlay, "ClusterMarkedPctLim");
    // Needs ClusterMarkedPctLim from the line before. A limit of 50 becomes 12800 / 100 = 128, and
    // 33 becomes 8448 / 100 = 84, truncated. Multiplying unsigned makes a huge limit wrap instead
    // of overflowing a signed int.
    p.ClusterMarkedPctLimScaled =
        static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(p.ClusterMarkedPctLim) * 256u) / 100);
    p.ClusterWeightMin = XCfg_GetInt(nlay, "ClusterWeightMin");
    p.BgdScl = XCfg_GetInt(nlay, "BgdScl");
    p.BgdCss = XCfg_GetInt(nlay, "BgdCss");
    p.GrayOnly = XCfg_GetInt(nlay, "GrayOnly");
    p.GrayDelta = XCfg_GetInt(nlay, "GrayDelta");
    p.JPQuality = XCfg_GetInt(nlay, "JPQuality");
    return 1;
}
