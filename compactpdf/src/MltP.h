#pragma once
// The segmentation run behind the service interface: the row-by-row pass that
// smooths, classifies and labels the page, the clustering of blobs into colour
// layers, and the coding of the background and the layers.

#include "compactpdf/src/SState.h"
#include "compactpdf/src/VKMMRC.h"

#include <cstddef>
#include <cstdio>

/// One record type for blobs, clusters, sub-clusters and plane entries.
struct MltPBlob {
    int left;
    int right;
    int top;
    int bottom;
    int colour[3]; // sums during labelling, then means (Y, Cb, Cr)
    int weight;    // pixel count, at most 8388608 once means are taken
    int id;
    int index;
    int mark;
    int plane;
    MltPBlob* next;
    MltPBlob* members;
    int spare;
};

/// Marks of blobs unsuited as foreground.
enum MltPMark : int {
    kMarkNone = 0,
    kMarkSmall = 16,
    kMarkSparse = 17,
    kMarkElongated = 18,
    kMarkDroppedCluster = 8, // bit set in the members of a dropped cluster
    kMarkNoCluster = 32,     // blobs with this bit never enter a cluster
    kMarkLarge = 36,
    kMarkLargeBright = 37,
    kMarkColourSpread = 39,
    kMarkInner = 64,
};

constexpr int kMltPMaxWeight = 8388608;

struct MltPBlobList {
    MltPBlob* blobs;
    int count;
    int capacity;
};

/// One segmentation run.
struct MltPRun {
    SState* ctx;
    const NLayParams* params;
    double xResolution;
    int width;
    int height;
    int reserved1;
    int reserved2;
    int gray; // grey mode
    int mergeDistance;
    int samples;    // samples of the input page
    int enhSamples; // samples of the enhanced page (1 in grey mode)
    VKMImage* input;
    unsigned char* labels; // label map, rows of labelStride bytes, column x at x + 3
    int labelStride;
    unsigned char* enhanced;   // enhanced page, one plane of width x height per sample
    unsigned char* linkTables; // per row 256 entries of {link, forward}
    MltPBlobList list;
    int lastTop2BotNote;
    int lastBot2TopNote;
    FILE* log;         // run log at debug level 1 and above, or null
    char* dumpBase;    // image name followed by "_nlay" at debug level 2, else null
    double startClock; // milliseconds of process time
    double lastClock;
    double passClock[5]; // LumFilter, DepMinMax, MltP_Segment, MltP_TECFilter, MltP_Top2Bot
    int graphics[7];     // marked blobs per test: Area, Den, Aspt, Dim, BigWt, Var, and all
    int inners;
    int innerPairs;
};

/// Runs the segmentation of `input` in the context `ctx`; 1 with *out, 0 without.
int MltP_Process(SState* ctx, int reserved1, int reserved2, VKMImage* input, VKMImage** out);
/// 1 when the input format can be segmented; else a message and the error exit.
int CheckHeader(SState* ctx, VKMPlaneFormat* format);

// Stages, in the order MltP_Process runs them.
void MltP_SegmentBlobs(MltPRun* run);
/// Groups the unmarked blobs of the run's list (sorted in reading order) by colour and position and
/// answers the list of spatial clusters the spatial merge takes; the blobs become their members.
/// Each cluster is a block of its own, made in list order, which the caller frees.
MltPBlob* MltP_BuildClusters(MltPRun* run);
/// Merges, in list order, each cluster of the list with every later one near in colour whose box
/// overlaps its own; the merged clusters leave the list and are freed.
void MltP_MergeSpacial(MltPRun* run, MltPBlob* head);
void MltP_Top2Bot(MltPRun* run, int y, const unsigned char* classAbove, const unsigned char* classRow);
void MltP_Bot2Top(MltPRun* run);
VKMImage* MltP_BuildPlanes(MltPRun* run);
/// Turns entry 0 into the JPEG background and codes every layer with T.6. 1 on success.
int MltP_CodePlanes(MltPRun* run, VKMImage* output);

// Run log (debug level 1 and above): the image name followed by "_nlay.log".
void MltP_LogOpen(MltPRun* run);
/// Process time in milliseconds.
double MltP_Clock();
/// Timing line of a stage; `full` adds the seconds since the start.
void MltP_LogTime(MltPRun* run, const char* stage, bool full);
void MltP_LogPass(MltPRun* run);
void MltP_LogImage(MltPRun* run, const VKMImage* image);
void MltP_LogClose(MltPRun* run);
/// Debug level 2: a whole-page raster dump of the label map or the enhanced page.
void MltP_DumpPage(MltPRun* run, const char* suffix, bool labels);
/// Debug level 2: the page in white with the blobs with (or without) a mark painted
/// in their colour, as an rgbLinear raster dump.
void MltP_DumpBlobs(MltPRun* run, const char* suffix, bool marked);
/// One record line of the plane-table format.
void MltP_LogRecord(FILE* f, int entry, const MltPBlob& t);
/// Debug level 2: the closing summary of the output image.
void MltP_LogSummary(MltPRun* run, const VKMImage* image);
/// Debug level 2: a text dump ("Cnt %d" and one record line per entry).
void MltP_DumpRecords(MltPRun* run, const char* suffix, const MltPBlob* records, int count);

inline unsigned char* MltP_LabelRow(MltPRun* run, int y) {
    return run->labels + static_cast<size_t>(y) * run->labelStride + 3;
}
inline unsigned char* MltP_EnhRow(MltPRun* run, int s, int y) {
    return run->enhanced + (static_cast<size_t>(s) * run->height + y) * run->width;
}
