#include "compactpdf/src/MltP.h"

// The segmentation pass: one walk down the page with a row counter j, each stage
// working a fixed number of rows behind the input so that every window it needs is
// already in its scan buffer. Per pixel: smoothing, the local minimum and maximum
// colours over a window of about 8x8 pixels (from 2x2 block extremes), and the
// classification of the pixel as dark (1), flat (2) or light (3) against them.

#include "compactpdf/src/MltP_RowKernels_internal.h"
#include "compactpdf/src/NLayFail.h"
#include "compactpdf/src/SPBuf.h"
#include "compactpdf/src/SPVKM.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kMltPUnit = ".\\src\\MltP.cpp";

[[noreturn]] void BadParameter(SState* ctx, const char* name, int value, int line) {
    SState_Message(ctx, "  MltP_Process: bad parameter %s: %d\n", name, value);
    NLay_Fail(ctx, kMltPUnit, line);
}

// The stages rely on these ranges; a parameter file outside them would make them read
// past their tables, divide by zero or overrun the background ring.
void CheckParams(SState* ctx, const NLayParams& p) {
    if (p.NonLinSrcTrc == nullptr || p.NonLinSrcTrcSize < 256)
        BadParameter(ctx, "NonLinSrcTrc", p.NonLinSrcTrcSize, __LINE__);
    if (p.T2BTECTab == nullptr || p.T2BTECTabSize < 256)
        BadParameter(ctx, "T2BTECTab", p.T2BTECTabSize, __LINE__);
    if (p.SegLumHiConThr < -255 || p.SegLumHiConThr > 255)
        BadParameter(ctx, "SegLumHiConThr", p.SegLumHiConThr, __LINE__);
    if (p.SegLumLoConThr < -255 || p.SegLumLoConThr > 255)
        BadParameter(ctx, "SegLumLoConThr", p.SegLumLoConThr, __LINE__);
    if (p.BgdScl < 1 || p.BgdScl > 16)
        BadParameter(ctx, "BgdScl", p.BgdScl, __LINE__);
    if (p.BgdCss < 1 || p.BgdCss > 2)
        BadParameter(ctx, "BgdCss", p.BgdCss, __LINE__);
    if (p.BgdScl * p.BgdCss * 8 > 64)
        BadParameter(ctx, "BgdScl", p.BgdScl, __LINE__);
    if (p.JPQuality < 1 || p.JPQuality > 100)
        BadParameter(ctx, "JPQuality", p.JPQuality, __LINE__);
    if (p.ClusterBinSizeLg < 0 || p.ClusterBinSizeLg > 24)
        BadParameter(ctx, "ClusterBinSizeLg", p.ClusterBinSizeLg, __LINE__);
    if (!(p.NbrDistFac >= 0.0 && p.NbrDistFac <= 1000.0))
        BadParameter(ctx, "NbrDistFac", static_cast<int>(p.NbrDistFac), __LINE__);
    if (p.NbrMaxContext < 0)
        BadParameter(ctx, "NbrMaxContext", p.NbrMaxContext, __LINE__);
    if (p.MaxAspect < 0)
        BadParameter(ctx, "MaxAspect", p.MaxAspect, __LINE__);
}

// The caller's page buffer must hold every row the format describes.
void CheckData(SState* ctx, const VKMPlane* plane) {
    const VKMPlaneFormat* f = plane->format;
    const long long L = f->lineBytes[0];
    const long long n = f->samples;
    long long needLine = f->width;
    long long rows = static_cast<long long>(f->height) * n;
    if (f->interleave == 1) {
        needLine = f->width * n;
        rows = f->height;
    }
    if (f->width < 2 || f->height < 2) {
        SState_Message(ctx, "  CheckHeader: image %dx%d too small\n", f->width, f->height);
        NLay_Fail(ctx, kMltPUnit, __LINE__);
    }
    if (plane->rows != nullptr) { // rows on request: one row holds every sample of a pixel
        if (plane->rows->row == nullptr || f->compression != 0 || (f->interleave != 1 && n != 1)) {
            SState_Message(ctx, "  CheckHeader: rows on request of a plane with interleave %d\n",
                           f->interleave);
            NLay_Fail(ctx, kMltPUnit, __LINE__);
        }
        return;
    }
    if (f->compression == 1) { // coded: the decoder checks its bytes
        if (plane->data == nullptr || plane->length <= 0) {
            SState_Message(ctx, "  CheckHeader: data of %d bytes too short for %dx%d\n", plane->length,
                           f->width, f->height);
            NLay_Fail(ctx, kMltPUnit, __LINE__);
        }
        return;
    }
    if (plane->data == nullptr || L < needLine || static_cast<long long>(plane->length) < L * rows) {
        SState_Message(ctx, "  CheckHeader: data of %d bytes too short for %dx%d\n", plane->length, f->width,
                       f->height);
        NLay_Fail(ctx, kMltPUnit, __LINE__);
    }
}

struct Pass {
    MltPRun* run;
    SPVKMReader* reader;
    SPBuf* src; // smoothed page, or null
    SPBuf* minBlk;
    SPBuf* maxBlk;
    SPBuf* minWin;
    SPBuf* maxWin;
    SPBuf* tec;
    SPBuf* tecF; // filtered classes, or null
    unsigned char* classAbove;
    unsigned char* classRow;
    mltp_row::ClassifyParams classify;
    uint16_t* smoothScratch;
    uint32_t* windowScratch;
    int32_t* classifyScratch;
    unsigned char* tecScratch;
    int filter;
    int hw;
    int hh;
};

unsigned char* SrcRow(Pass& p, int y, int s) {
    return p.src != nullptr ? SPBuf_SrcScanUCh(p.src, y, s) : SPBuf_SrcScanUCh(p.reader->buf, y, s);
}

// Smoothing of row y into the smoothed page: 2x2 box, 3x3 binomial or 5x5 triangular.
void Smooth(Pass& p, int y) {
    MltPRun* run = p.run;
    const int w = run->width;
    for (int s = 0; s < run->samples; ++s) {
        unsigned char* out = SPBuf_DstScanUCh(p.src, y, s);
        const bool filtered = s == 0 || run->params->EnClrFilter != 0;
        if (!filtered) {
            std::memcpy(out, SPBuf_SrcScanUCh(p.reader->buf, y, s), static_cast<size_t>(w));
            continue;
        }
        const unsigned char* r[5];
        for (int i = -2; i <= 2; ++i)
            r[i + 2] = SPBuf_SrcScanUCh(p.reader->buf, y + i, s);
        mltp_row::SmoothRow(p.filter, r, out, w, p.smoothScratch);
    }
}

// Minimum and maximum of each 2x2 block of rows 2k and 2k + 1.
void BlockMinMax(Pass& p, int k) {
    const bool gray = p.run->gray != 0;
    const int n = gray ? 1 : 3;
    const unsigned char* r0[3] = {};
    const unsigned char* r1[3] = {};
    for (int s = 0; s < n; ++s) {
        r0[s] = SrcRow(p, 2 * k, s);
        r1[s] = SrcRow(p, 2 * k + 1, s);
    }
    uint32_t* mn = SPBuf_DstScanInt(p.minBlk, k, 0);
    uint32_t* mx = SPBuf_DstScanInt(p.maxBlk, k, 0);
    mltp_row::BlockMinMaxRow(r0, r1, gray, p.hw, mn, mx);
}

// Window rows k - 2 .. k + 1 and columns m - 2 .. m + 1 of the block extremes.
void WindowMinMax(Pass& p, int k) {
    const bool gray = p.run->gray != 0;
    const uint32_t* mn[4];
    const uint32_t* mx[4];
    for (int i = 0; i < 4; ++i) {
        mn[i] = SPBuf_SrcScanInt(p.minBlk, k - 2 + i, 0);
        mx[i] = SPBuf_SrcScanInt(p.maxBlk, k - 2 + i, 0);
    }
    const int n = gray ? 1 : 3;
    unsigned char* lo[3] = {};
    unsigned char* hi[3] = {};
    for (int s = 0; s < n; ++s) {
        lo[s] = SPBuf_DstScanUCh(p.minWin, k, s);
        hi[s] = SPBuf_DstScanUCh(p.maxWin, k, s);
    }
    mltp_row::WindowMinMaxRow(mn, mx, gray, p.hw, lo, hi, p.windowScratch);
}

// Classification of row y into the class buffer and the enhanced page.
void Classify(Pass& p, int y) {
    MltPRun* run = p.run;
    const int n = run->gray != 0 ? 1 : 3;
    const int k = (y + 1) / 2;
    mltp_row::ClassifyRows r{};
    for (int s = 0; s < n; ++s) {
        r.mn[s] = SPBuf_SrcScanUCh(p.minWin, k, s);
        r.mx[s] = SPBuf_SrcScanUCh(p.maxWin, k, s);
        r.px[s] = SrcRow(p, y, s);
        r.enh[s] = MltP_EnhRow(run, s, y);
    }
    r.cls = SPBuf_DstScanUCh(p.tec, y, 0);
    mltp_row::ClassifyRow(p.classify, r, run->width, p.classifyScratch);
}

// 3x3 class filter of row y: isolated mixtures of two classes give way to the third.
void TecFilter(Pass& p, int y) {
    const unsigned char* r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = SPBuf_SrcScanUCh(p.tec, y - 1 + i, 0);
    mltp_row::TecFilterRow(r, SPBuf_DstScanUCh(p.tecF, y, 0), p.run->width, p.tecScratch);
}

// Copies a class row with class 2 at columns -3 to -1 and at the width.
void ClassRowWithMargins(const unsigned char* cls, int width, unsigned char* out) {
    out[0] = out[1] = out[2] = 2;
    std::memcpy(out + 3, cls, static_cast<size_t>(width));
    out[3 + width] = 2;
}

void Label(Pass& p, int y) {
    SPBuf* b = p.tecF != nullptr ? p.tecF : p.tec;
    const int w = p.run->width;
    ClassRowWithMargins(SPBuf_SrcScanUCh(b, y, 0), w, p.classRow);
    ClassRowWithMargins(SPBuf_SrcScanUCh(b, y == 0 ? 0 : y - 1, 0), w, p.classAbove);
    MltP_Top2Bot(p.run, y, p.classAbove + 3, p.classRow + 3);
}

} // namespace

int CheckHeader(SState* ctx, VKMPlaneFormat* f) {
    auto fail = [ctx](int line) { NLay_Fail(ctx, kMltPUnit, line); };
    if (f->samples == 1 && f->bits[0] != 8) {
        SState_Message(ctx, "  CheckHeader: bits:%d not 8\n", f->bits[0]);
        fail(__LINE__);
    }
    if (f->samples != 1 && f->samples != 3) {
        SState_Message(ctx, "  CheckHeader: number of colors:%d not valid\n", f->samples);
        fail(__LINE__);
    }
    if (f->samples == 3) {
        if (f->bits[0] != 8 || f->bits[1] != 8 || f->bits[2] != 8) {
            SState_Message(ctx, "  CheckHeader: bits:%d not 8\n", f->bits[0]);
            fail(__LINE__);
        }
        if (f->lineBytes[0] != f->lineBytes[1] || f->lineBytes[0] != f->lineBytes[2]) {
            SState_Message(ctx, "  CheckHeader: bytes not equal\n");
            fail(__LINE__);
        }
    }
    if (f->photometry == 15) {
        f->photometry = 23;
        SState_Info(ctx, "  CheckHeader: assuming YCC is actually sYCC\n");
    }
    if ((f->samples == 1 && f->photometry != 22) || (f->samples == 3 && f->photometry != 23)) {
        SState_Message(ctx, "  CheckHeader: bad photometry:%d\n", f->photometry);
        fail(__LINE__);
    }
    if (f->compression == 0) {
        if (f->interleave < 0 || f->interleave > 2) {
            SState_Message(ctx, "  CheckHeader: bad interleave:%d\n", f->interleave);
            fail(__LINE__);
        }
    } else if (f->compression == 1) {
        if (f->interleave != 3) {
            SState_Message(ctx, "  CheckHeader: bad interleave:%d\n", f->interleave);
            fail(__LINE__);
        }
    } else {
        SState_Message(ctx, "  CheckHeader: bad compession:%d\n", f->compression);
        fail(__LINE__);
    }
    return 1;
}

void MltP_SegmentBlobs(MltPRun* run) {
    SState* ctx = run->ctx;
    const NLayParams& prm = *run->params;
    Pass p{};
    p.run = run;
    p.filter = prm.LumFilter == 2 || prm.LumFilter == 3 || prm.LumFilter == 5 ? prm.LumFilter : 0;
    p.hw = run->width / 2;
    p.hh = run->height / 2;
    const int w = run->width, h = run->height;
    const char* inName = run->samples == 3 ? "sYCC" : "slum";
    const char* winName = run->gray ? "slum" : "sYCC";
    p.reader = SPVKM_OpenIn(ctx, run->input, 16);
    const char* base = run->dumpBase;
    // Block extremes: one packed colour per word (pixel-interleaved), or the luminance.
    const int packed = run->gray ? 1 : 0;
    if (p.filter != 0)
        p.src = SPBuf_OpenOut(ctx, 1, base, "_Src", 1, 16, inName, nullptr, 8, w, h);
    p.minBlk = SPBuf_OpenOut(ctx, 4, base, "_Min", packed, 8, winName, nullptr, 8, p.hw, p.hh);
    p.maxBlk = SPBuf_OpenOut(ctx, 4, base, "_Max", packed, 8, winName, nullptr, 8, p.hw, p.hh);
    p.minWin = SPBuf_OpenOut(ctx, 1, base, "_min", 1, 8, winName, nullptr, 8, p.hw, p.hh);
    p.maxWin = SPBuf_OpenOut(ctx, 1, base, "_max", 1, 8, winName, nullptr, 8, p.hw, p.hh);
    p.tec = SPBuf_OpenOut(ctx, 1, base, "_tec", 1, 8, "slum", nullptr, 2, w, h);
    if (prm.TECFilterEn != 0)
        p.tecF = SPBuf_OpenOut(ctx, 1, base, "_Tec", 1, 8, "slum", nullptr, 2, w, h);
    if ((p.filter != 0 && p.src == nullptr) || p.minBlk == nullptr || p.maxBlk == nullptr ||
        p.minWin == nullptr || p.maxWin == nullptr || p.tec == nullptr ||
        (prm.TECFilterEn != 0 && p.tecF == nullptr))
        NLay_Fail(ctx, kMltPUnit, __LINE__);
    p.classAbove = static_cast<unsigned char*>(SState_Calloc(ctx, static_cast<size_t>(w) + 4, 1));
    p.classRow = static_cast<unsigned char*>(SState_Calloc(ctx, static_cast<size_t>(w) + 4, 1));
    p.classify = mltp_row::ClassifyParams{prm.NonLinSrcTrc,   mltp_row::IsIdentity(prm.NonLinSrcTrc),
                                          prm.SegLumHiConThr, prm.SegLumLoConThr,
                                          prm.SegClrConThr,   run->gray != 0};
    p.smoothScratch = static_cast<uint16_t*>(
        SState_Calloc(ctx, static_cast<size_t>(mltp_row::SmoothScratchWords(w)), sizeof(uint16_t)));
    p.windowScratch = static_cast<uint32_t*>(
        SState_Calloc(ctx, static_cast<size_t>(mltp_row::WindowScratchWords(p.hw)), sizeof(uint32_t)));
    p.classifyScratch = static_cast<int32_t*>(
        SState_Calloc(ctx, static_cast<size_t>(mltp_row::ClassifyScratchWords(w)), sizeof(int32_t)));
    p.tecScratch =
        static_cast<unsigned char*>(SState_Calloc(ctx, static_cast<size_t>(mltp_row::TecScratchBytes(w)), 1));

    // Stage clocks are read per row, and only when there is a log to write them to.
    const bool timed = run->log != nullptr;
    double t = timed ? MltP_Clock() : 0.0;
    auto lap = [&](int stage) {
        if (!timed)
            return;
        const double now = MltP_Clock();
        run->passClock[stage] += now - t;
        t = now;
    };
    for (int j = -10; j + 8 < h + 10; ++j) {
        if (j + 8 >= 0)
            MltP_ReadRow(p.reader, j + 8 < h ? j + 8 : h - 1, 0);
        if (p.filter != 0 && j + 6 >= 0 && j + 6 < h)
            Smooth(p, j + 6);
        lap(0);
        if ((j + 5) % 2 == 0 && j + 5 >= 0 && (j + 5) / 2 < p.hh)
            BlockMinMax(p, (j + 5) / 2);
        if ((j + 1) % 2 == 0 && j + 1 >= 0 && (j + 1) / 2 < p.hh)
            WindowMinMax(p, (j + 1) / 2);
        lap(1);
        if (j >= 0 && j < h)
            Classify(p, j);
        lap(2);
        if (p.tecF != nullptr) {
            if (j - 1 >= 0 && j - 1 < h)
                TecFilter(p, j - 1);
            lap(3);
            if (j - 2 >= 0 && j - 2 < h)
                Label(p, j - 2);
        } else if (j - 1 >= 0 && j - 1 < h) {
            Label(p, j - 1);
        }
        lap(4);
    }

    SState_Free(ctx, p.tecScratch);
    SState_Free(ctx, p.classifyScratch);
    SState_Free(ctx, p.windowScratch);
    SState_Free(ctx, p.smoothScratch);
    SState_Free(ctx, p.classAbove);
    SState_Free(ctx, p.classRow);
    SPBuf_Close(p.tecF);
    SPBuf_Close(p.tec);
    SPBuf_Close(p.maxWin);
    SPBuf_Close(p.minWin);
    SPBuf_Close(p.maxBlk);
    SPBuf_Close(p.minBlk);
    SPBuf_Close(p.src);
    SPVKM_Close(p.reader);
}

int MltP_Process(SState* ctx, int reserved1, int reserved2, VKMImage* input, VKMImage** out) {
    if (ctx == nullptr || input == nullptr || out == nullptr || input->planes == nullptr ||
        input->planes->format == nullptr)
        return 0;
    *out = nullptr;
    const double start = MltP_Clock();
    VKMPlane* plane = input->planes;
    CheckHeader(ctx, plane->format);
    CheckData(ctx, plane);
    CheckParams(ctx, ctx->params);

    MltPRun* run = static_cast<MltPRun*>(SState_Calloc(ctx, 1, sizeof(MltPRun)));
    run->ctx = ctx;
    run->params = &ctx->params;
    run->xResolution = input->xResolution;
    run->width = plane->format->width;
    run->height = plane->format->height;
    run->reserved1 = reserved1;
    run->reserved2 = reserved2;
    run->samples = plane->format->samples;
    run->gray = ctx->params.GrayOnly != 0 || run->samples == 1 ? 1 : 0;
    run->enhSamples = run->gray ? 1 : 3;
    run->mergeDistance = run->gray ? ctx->params.ClusterMrgClrDistBW : ctx->params.ClusterMrgClrDist;
    run->input = input;
    run->lastTop2BotNote = -1;
    run->lastBot2TopNote = -1;
    const size_t w = static_cast<size_t>(run->width), h = static_cast<size_t>(run->height);
    run->labelStride = run->width + 4;
    run->labels = static_cast<unsigned char*>(SState_CallocLrg(ctx, h * (w + 4), 1));
    // Every sample of the enhanced page is written by the classification before anything reads it.
    run->enhanced = static_cast<unsigned char*>(SState_MallocLrg(ctx, h * w * run->enhSamples));
    run->linkTables = static_cast<unsigned char*>(SState_CallocLrg(ctx, (h + 1) * 512, 1));

    run->startClock = run->lastClock = start;
    if (ctx->debugLevel == 2 && input->name != nullptr)
        run->dumpBase = SState_StrCat(ctx, input->name, "_nlay", static_cast<const char*>(nullptr));
    MltP_LogOpen(run);
    VKMImage* output = nullptr;
    int coded = 0;
    try {
        MltP_SegmentBlobs(run);
        MltP_LogTime(run, "Begin MltP_SegmentBlobs", true);
        MltP_LogPass(run);
        MltP_Bot2Top(run);
        MltP_LogTime(run, "MltP_Bot2Top", true);
        MltP_DumpPage(run, "_bid", true);
        MltP_DumpPage(run, "_enh", false);
        run->linkTables = static_cast<unsigned char*>(SState_FreeLrg(ctx, run->linkTables));

        output = MltP_BuildPlanes(run);
        MltP_LogImage(run, output);
        MltP_LogTime(run, "SW_Work", true);
        coded = MltP_CodePlanes(run, output);
        if (!coded)
            VKMMRC_FreeImage(ctx, &output, 1);
        MltP_LogImage(run, output);
    } catch (const SStateExit&) {
        MltP_LogClose(run);
        throw;
    }
    MltP_LogSummary(run, output);
    MltP_LogTime(run, "Lib", true);
    MltP_LogClose(run);

    SState_Free(ctx, run->dumpBase);
    SState_Free(ctx, run->list.blobs);
    SState_FreeLrg(ctx, run->labels);
    SState_FreeLrg(ctx, run->enhanced);
    SState_Free(ctx, run);
    *out = output;
    return coded ? 1 : 0;
}
