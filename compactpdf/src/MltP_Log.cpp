#include "compactpdf/src/MltP.h"

// The run log: timing of each stage, the summaries of the graphics test and of the
// planes, and the output image. Written only at debug level 1 and above.

#include <cerrno>
#include <cstring>
#include <ctime>

double MltP_Clock() { return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

void MltP_LogOpen(MltPRun* run) {
    run->log = nullptr;
    if (run->ctx->debugLevel == 0 || run->input->name == nullptr) return;
    char* path = SState_StrCat(run->ctx, run->input->name, "_nlay.log", static_cast<const char*>(nullptr));
    run->log = std::fopen(path, "wb");
    if (run->log == nullptr)
        SState_Info(run->ctx, "Could not open file: %s%s [%s]\n%s", run->input->name, "_nlay.log", "wb", std::strerror(errno));
    SState_Free(run->ctx, path);
}

void MltP_LogTime(MltPRun* run, const char* stage, bool full) {
    const double now = MltP_Clock();
    if (run->log != nullptr) {
        const double step = (now - run->lastClock) * 0.001;
        if (full) std::fprintf(run->log, "  TIME: %5.1f of %5.1f secs  %s\n", step, (now - run->startClock) * 0.001, stage);
        else std::fprintf(run->log, "  TIME: %5.1f                %s\n", step, stage);
    }
    run->lastClock = now;
}

void MltP_LogPass(MltPRun* run) {
    if (run->log == nullptr) return;
    static constexpr const char* kNames[5] = {"LumFilter", "DepMinMax", "MltP_Segment", "MltP_TECFilter", "MltP_Top2Bot"};
    for (int i = 0; i < 5; ++i) std::fprintf(run->log, "  TIME: %5.1f          secs  %s\n", run->passClock[i] * 0.001, kNames[i]);
}

void MltP_LogImage(MltPRun* run, const VKMImage* image) {
    if (run->log == nullptr || image == nullptr) return;
    std::fprintf(run->log, "VKMImage %-12s\n", image->name != nullptr ? image->name : "");
    int n = 0;
    for (const VKMPlane* p = image->planes; p != nullptr; p = p->next, ++n)
        std::fprintf(run->log, "  %3d  [ %5d %5d    %5d %5d ] %3d %3d %3d\n", n, p->left, p->top, p->width, p->height,
                     p->values[0], p->values[1], p->values[2]);
}

void MltP_LogClose(MltPRun* run) {
    if (run->log != nullptr) std::fclose(run->log);
    run->log = nullptr;
}
