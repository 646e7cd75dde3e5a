/*
 * Writes a text log of a run, with page images and blob tables as separate dumps. MltP_LogOpen
 * sets run->log, the log functions write nothing while that handle is null, and MltP_LogClose ends
 * it. The dump functions depend on run->dumpBase instead and open and close an output of their own
 * in each call, so they work without the log. Stage times are differences against run->lastClock,
 * so the order of the MltP_LogTime calls decides which stage is charged.
 */
#include "compactpdf/src/MltP.h"

// The run log: timing of each stage, the summaries of the graphics test and of the
// planes, and the output image. Written only at debug level 1 and above.

#include <cerrno>
#include <cstring>
#include <ctime>

#include "compactpdf/src/SPBuf.h"

// Milliseconds from std::clock; only the difference of two readings has a meaning, and the log
// scales it by 0.001 to seconds.
double MltP_Clock() {
    return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

// A log that cannot be opened is reported and leaves run->log null, so the run goes on without it.
void MltP_LogOpen(MltPRun* run) {
    run->log = nullptr;
    if (run->ctx->debugLevel == 0 || run->input->name == nullptr)
        return;
    char* path = SState_StrCat(run->ctx, run->input->name, "_nlay.log", static_cast<const char*>(nullptr));
    run->log = std::fopen(path, "wb");
    if (run->log != nullptr)
        SState_TrackFile(run->ctx, run->log);
    if (run->log == nullptr)
        SState_Info(run->ctx, "Could not open file: %s%s [%s]\n%s", run->input->name, "_nlay.log", "wb",
                    std::strerror(errno));
    // Freed after the message, so that no call comes between the failed fopen and the reading of
    // errno.
    SState_Free(run->ctx, path);
}

// Charges the stage with the time since the previous call: with lastClock 2000 and now 3500 it
// prints 1.5. lastClock moves on even without a log; `full` adds the time since startClock.
void MltP_LogTime(MltPRun* run, const char* stage, bool full) {
    const double now = MltP_Clock();
    if (run->log != nullptr) {
        const double step = (now - run->lastClock) * 0.001;
        if (full)
            std::fprintf(run->log, "  TIME: %5.1f of %5.1f secs  %s\n", step, (now - run->startClock) * 0.001,
                         stage);
        else
            std::fprintf(run->log, "  TIME: %5.1f                %s\n", step, stage);
    }
    run->lastClock = now;
}

void MltP_LogPass(MltPRun* run) {
    if (run->log == nullptr)
        return;
    // Paired by index with run->passClock, so both must keep the same order.
    static constexpr const char* kNames[5] = {"LumFilter", "DepMinMax", "MltP_Segment", "MltP_TECFilter",
                                              "MltP_Top2Bot"};
    for (int i = 0; i < 5; ++i)
        std::fprintf(run->log, "  TIME: %5.1f          secs  %s\n", run->passClock[i] * 0.001, kNames[i]);
}

void MltP_LogImage(MltPRun* run, const VKMImage* image) {
    if (run->log == nullptr || image == nullptr)
        return;
    std::fprintf(run->log, "VKMImage %-12s\n", image->name != nullptr ? image->name : "");
    int n = 0;
    for (const VKMPlane* p = image->planes; p != nullptr; p = p->next, ++n)
        std::fprintf(run->log, "  %3d  [ %5d %5d    %5d %5d ] %3d %3d %3d\n", n, p->left, p->top, p->width,
                     p->height, p->values[0], p->values[1], p->values[2]);
}

void MltP_LogClose(MltPRun* run) {
    if (run->log != nullptr)
        SState_CloseFile(run->ctx, run->log);
    // Makes later log calls, or a second close, do nothing.
    run->log = nullptr;
}

void MltP_DumpPage(MltPRun* run, const char* suffix, bool labels) {
    if (run->dumpBase == nullptr)
        return;
    // A label dump has one sample, the label byte itself; otherwise the enhanced samples are
    // written, as sYCC when there are three and as a single luminance channel if not.
    const int samples = labels ? 1 : run->enhSamples;
    const char* photometry = labels ? "slum" : (samples == 3 ? "sYCC" : "slum");
    SPBuf* b = SPBuf_OpenOut(run->ctx, 1, run->dumpBase, suffix, 1, 1, photometry, nullptr, 8, run->width,
                             run->height);
    if (b == nullptr)
        return;
    for (int y = 0; y < run->height; ++y)
        for (int s = 0; s < samples; ++s)
            std::memcpy(SPBuf_DstScanUCh(b, y, s), labels ? MltP_LabelRow(run, y) : MltP_EnhRow(run, s, y),
                        static_cast<size_t>(run->width));
    SPBuf_Close(b);
}

void MltP_DumpRecords(MltPRun* run, const char* suffix, const MltPBlob* records, int count) {
    if (run->dumpBase == nullptr)
        return;
    char* path = SState_StrCat(run->ctx, run->dumpBase, suffix, static_cast<const char*>(nullptr));
    FILE* f = std::fopen(path, "wb");
    SState_Free(run->ctx, path);
    if (f == nullptr)
        return; // a dump that cannot be opened is left out
    SState_TrackFile(run->ctx, f);
    std::fprintf(f, "Cnt %d\n", count);
    for (int e = 0; e < count; ++e)
        MltP_LogRecord(f, e, records[e]);
    SState_CloseFile(run->ctx, f);
}

// The box edges are inclusive, hence the + 1: left 10 and right 19 print a width of 10. Only the
// low byte of the mark is shown.
void MltP_LogRecord(FILE* f, int e, const MltPBlob& t) {
    std::fprintf(f, "  %5d  %5d Pln %3d Bid %3d Cnt %8d [ %5d %5d    %5d %5d ] Clr: %3d %3d %3d M %02x\n", e,
                 t.index, t.plane, t.id, t.weight, t.left, t.top, t.right - t.left + 1, t.bottom - t.top + 1,
                 t.colour[0], t.colour[1], t.colour[2], t.mark & 0xFF);
}

// Paints the blobs whose mark is set (or, with `marked` false, those whose mark is zero) in their
// mean colour on a white page.
void MltP_DumpBlobs(MltPRun* run, const char* suffix, bool marked) {
    if (run->dumpBase == nullptr)
        return;
    SState* ctx = run->ctx;
    const size_t plane = static_cast<size_t>(run->width) * run->height;
    // Planar layout: sample k of pixel (x, y) lies at plane * k + y * width + x.
    unsigned char* rgb = static_cast<unsigned char*>(SState_CallocLrg(ctx, plane * 3, 1));
    std::memset(rgb, 255, plane * 3);
    for (int i = 0; i < run->list.count; ++i) {
        const MltPBlob& b = run->list.blobs[i];
        if ((b.mark != 0) != marked)
            continue;
        // The blob's mean YCbCr as RGB (JFIF equations).
        const double y = b.colour[0], cb = b.colour[1] - 128.0, cr = b.colour[2] - 128.0;
        const double v[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
        unsigned char c[3];
        for (int k = 0; k < 3; ++k) {
            // Adding 0.5 makes the truncating cast round: 99.6 gives 100. The clamp comes first,
            // as a value outside 0 to 255 does not fit the byte.
            const double r = v[k] + 0.5;
            c[k] = static_cast<unsigned char>(r < 0 ? 0 : (r > 255 ? 255 : r));
        }
        for (int yy = b.top; yy <= b.bottom; ++yy) {
            const unsigned char* lab = MltP_LabelRow(run, yy);
            // The box may also hold pixels of other labels, so each pixel's label is compared with
            // the blob's id.
            for (int x = b.left; x <= b.right; ++x)
                if (lab[x] == b.id)
                    for (int k = 0; k < 3; ++k)
                        rgb[plane * k + static_cast<size_t>(yy) * run->width + x] = c[k];
        }
    }
    SPBuf* out =
        SPBuf_OpenOut(ctx, 1, run->dumpBase, suffix, 1, 1, "rgbLinear", nullptr, 8, run->width, run->height);
    if (out != nullptr) {
        for (int yy = 0; yy < run->height; ++yy)
            for (int k = 0; k < 3; ++k)
                std::memcpy(SPBuf_DstScanUCh(out, yy, k),
                            rgb + plane * k + static_cast<size_t>(yy) * run->width,
                            static_cast<size_t>(run->width));
        SPBuf_Close(out);
    }
    // Reached whether or not the output could be opened, so the page buffer is released either
    // way.
    SState_FreeLrg(ctx, rgb);
}

void MltP_LogSummary(MltPRun* run, const VKMImage* image) {
    FILE* f = run->log;
    if (f == nullptr || run->dumpBase == nullptr || image == nullptr)
        return;
    std::fprintf(f, "VKM Image:     %s\n", image->name != nullptr ? image->name : "");
    std::fprintf(f, "  nLayers:     %3d\n", image->count);
    std::fprintf(f, "  imageWidth:  %3d\n", image->width);
    std::fprintf(f, "  imageHeight: %3d\n", image->height);
    std::fprintf(f, "  resolution:  %5.1f  %5.1f\n", image->xResolution, image->yResolution);
    int n = 0;
    for (const VKMPlane* p = image->planes; p != nullptr; p = p->next, ++n) {
        // Every plane must carry a format, since its fields are read without a test.
        const VKMPlaneFormat* fm = p->format;
        std::fprintf(f, "   %3d %d [ %5d  %5d  %5d  %5d ] %6d", n, p->kind, p->left, p->top, p->width,
                     p->height, p->length);
        std::fprintf(f, " %3d %3d %3d (%3d)", p->values[0], p->values[1], p->values[2], p->photometry);
        std::fprintf(f, " %3d %3d %3d (%3d)", p->secondValues[0], p->secondValues[1], p->secondValues[2],
                     p->secondPhotometry);
        std::fprintf(f, " %d %d %4d %4d %d %d (%3d)\n", fm->samples, fm->bits[0], fm->width, fm->height,
                     fm->interleave, fm->compression, fm->photometry);
    }
}
