#include "compactpdf/src/SPVKM.h"

#include "compactpdf/src/JPEGC.h"
#include "compactpdf/src/MltP_RowKernels_internal.h"
#include "compactpdf/src/NLayFail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kSPVKMUnit = ".\\src\\SPVKM.cpp";

struct CodeName {
    int code;
    const char* name;
};

constexpr CodeName kCodes[] = {
    {1, "grayLinear"},   {2, "rgbLinear"},  {3, "yesLinear"},
    {4, "cielab"},       {5, "cieluv"},     {6, "cmykLinear"},
    {7, "xyz"},          {8, "yhs"},        {9, "PhotoYCC"},
    {10, "BGR"},         {11, "BuildMap"},  {12, "Map"},
    {13, "sBGR"},        {14, "MultiPart"}, {15, "YCbCr"},
    {16, "faxlab"},      {17, "itul"},      {18, "DeviceRGB"},
    {19, "ProPhotoRGB"}, {20, "itulab"},    {21, "klinear"},
    {22, "slum"},        {23, "sYCC"},      {100, "acRGB"},
    {101, "ciecam97s"},  {102, "cielch"},   {103, "cmyLinear"},
    {104, "hclab"},      {105, "GenRGB"},   {106, "DeviceCMY"},
    {107, "DeviceCMYK"}, {108, "GenGRAY"},  {109, "hsv"},
    {110, "RLAB"},       {111, "sRGB"},     {112, "xyY"},
    {113, "iccxyz"},     {114, "lms"},      {115, "PhotometricYCbCr"},
    {116, "Spectral"},
};

constexpr const char* kOneSample[] = {"BuildMap",  "Map",        "grayLinear", "grayVisual", "grayDensity",
                                      "kLinear",   "LStar",      "itul",       "slum",       "sgray",
                                      "ImageMask", "DeviceGray", "CalGray"};
constexpr const char* kThreeSamples[] = {
    "cielab",      "cieluv",    "cmyLinear", "faxlab",     "PhotoYCC", "rgbLinear",
    "xyz",         "YCbCr",     "yccLinear", "sRGBLinear", "sRGB",     "sYCC",
    "sYCCx",       "yesLinear", "yhs",       "BGR",        "sBGR",     "DeviceRGB",
    "ProPhotoRGB", "itulab",    "acRGB",     "cielch",     "hclab",    "DeviceCMY",
    "DeviceCMYK",  "hsv",       "xyY",       "iccxyz",     "lms",      "PhotometricYCbCr",
    "CalRGB",      "Lab"};

struct Alias {
    const char* name;
    const char* canonical;
};
constexpr Alias kAliases[] = {
    {"ImageMask", "kLinear"}, {"DeviceGray", "grayLinear"}, {"CalGray", "grayLinear"}, {"yccLinear", "YCbCr"},
    {"DeviceRGB", "sRGB"},    {"CalRGB", "rgbLinear"},      {"Lab", "cielab"}};

// Number after a leading "multipart" (any case), or -1.
int MultipartCount(const char* name) {
    if (strncasecmp(name, "multipart", 9) != 0)
        return -1;
    const char* p = name + 9;
    if (*p < '0' || *p > '9')
        return -1;
    int n = 0;
    for (; *p >= '0' && *p <= '9' && n < 1000; ++p)
        n = n * 10 + (*p - '0');
    return n;
}

// Copies row r of sample s of an uncompressed plane into dst (width bytes).
void ReadRaw(const VKMPlane* plane, int r, int s, unsigned char* dst) {
    const VKMPlaneFormat* f = plane->format;
    const size_t L = static_cast<size_t>(f->lineBytes[0]);
    const int N = f->samples;
    const int width = f->width;
    switch (f->interleave) {
    case 0:
        std::memcpy(dst, plane->data + L * (s + static_cast<size_t>(r) * N), static_cast<size_t>(width));
        break;
    case 1: {
        mltp_row::SampleOfPixels(plane->data + static_cast<size_t>(r) * L, N, s, dst, width);
        break;
    }
    default:
        std::memcpy(dst, plane->data + L * (static_cast<size_t>(r) + static_cast<size_t>(s) * f->height),
                    static_cast<size_t>(width));
        break;
    }
}

// Row y from the plane's row source; a row it cannot give fails the run.
const unsigned char* GivenRow(SState* ctx, const VKMRowSource* source, int y) {
    const unsigned char* row = source->row(source->user, y);
    if (row == nullptr) {
        SState_Message(ctx, "  MltP_ReadRow: row %d of the page is missing\n", y);
        NLay_Fail(ctx, kSPVKMUnit, __LINE__);
    }
    return row;
}

// Sample s of one row of a pixel-interleaved (or one-sample) plane into dst (width bytes).
void SampleOfRow(const VKMPlaneFormat* f, const unsigned char* row, int s, unsigned char* dst) {
    if (f->samples == 1)
        std::memcpy(dst, row, static_cast<size_t>(f->width));
    else
        mltp_row::SampleOfPixels(row, f->samples, s, dst, f->width);
}

} // namespace

const char* SPVKM_PhotometryName(int code) {
    for (const CodeName& c : kCodes)
        if (c.code == code)
            return c.name;
    return "UnknownPhotometry";
}

int SPVKM_PhotometrySamples(const char* name) {
    if (name == nullptr)
        return 0;
    for (const char* n : kOneSample)
        if (strcasecmp(n, name) == 0)
            return 1;
    for (const char* n : kThreeSamples)
        if (strcasecmp(n, name) == 0)
            return 3;
    if (strcasecmp(name, "cmykLinear") == 0)
        return 4;
    const int m = MultipartCount(name);
    return m >= 0 ? m : 0;
}

bool SPVKM_CanonicalName(const char* name, char* out, int size) {
    for (const Alias& a : kAliases)
        if (strcasecmp(a.name, name) == 0)
            return std::snprintf(out, static_cast<size_t>(size), "%s", a.canonical) > 0;
    const int m = MultipartCount(name);
    if (m >= 0)
        return std::snprintf(out, static_cast<size_t>(size), "Multipart%d", m) > 0;
    if (SPVKM_PhotometrySamples(name) > 0)
        return std::snprintf(out, static_cast<size_t>(size), "%s", name) > 0;
    return false;
}

SPVKMReader* SPVKM_OpenIn(SState* ctx, VKMImage* image, int rowsKept) {
    const VKMPlane* plane = image->planes;
    const VKMPlaneFormat* f = plane->format;
    if (f->compression != 0 && f->compression != 1) {
        SState_Message(ctx, "SPVKM_OpenIn Unexpected compression %d\n", f->compression);
        NLay_Fail(ctx, kSPVKMUnit, __LINE__);
    }
    SPVKMReader* r = static_cast<SPVKMReader*>(SState_Calloc(ctx, 1, sizeof(SPVKMReader)));
    r->ctx = ctx;
    r->image = image;
    if (f->compression == 1) {
        r->decoder = JPEGC_CreateDecoder(ctx);
        JPEGC_DecompressSegInit(r->decoder, plane->data, plane->length);
        int w = 0, h = 0, n = 0;
        JPEGC_DecodedSize(r->decoder, &w, &h, &n);
        if (w != f->width || h != f->height || n != f->samples) {
            SState_Message(ctx,
                           "SPVKM_OpenIn: JPEG of %dx%d with %d samples is not the plane's %dx%d with %d\n",
                           w, h, n, f->width, f->height, f->samples);
            NLay_Fail(ctx, kSPVKMUnit, __LINE__);
        }
    }
    r->buf = SPBuf_OpenOut(ctx, 1, nullptr, nullptr, 1, rowsKept, SPVKM_PhotometryName(f->photometry),
                           nullptr, f->bits[0], f->width, f->height);
    if (r->buf == nullptr)
        NLay_Fail(ctx, kSPVKMUnit, __LINE__);
    return r;
}

unsigned char* MltP_ReadRow(SPVKMReader* r, int row, int s) {
    SPBuf* b = r->buf;
    int upTo = row < 1 ? 1 : row;
    if (upTo > b->height - 1)
        upTo = b->height - 1;
    const VKMPlane* plane = r->image->planes;
    for (int y = b->lastWritten + 1; y <= upTo; ++y) {
        // Rows on request come once each: the row is taken before its samples are split.
        const unsigned char* given = plane->rows != nullptr ? GivenRow(r->ctx, plane->rows, y) : nullptr;
        for (int k = 0; k < b->samples; ++k) {
            unsigned char* dst = SPBuf_DstScanUCh(b, y, k);
            if (r->decoder != nullptr)
                std::memcpy(dst, JPEGC_DecodeRow(r->decoder, y, k), static_cast<size_t>(b->width));
            else if (given != nullptr)
                SampleOfRow(plane->format, given, k, dst);
            else
                ReadRaw(plane, y, k, dst);
        }
    }
    return SPBuf_SrcScanUCh(b, row, s);
}

SPVKMReader* SPVKM_Close(SPVKMReader* r) {
    if (r == nullptr)
        return nullptr;
    SState* ctx = r->ctx;
    SPBuf_Close(r->buf);
    JPEGC_FreeDecoder(r->decoder);
    SState_Free(ctx, r);
    return nullptr;
}
