#include "compactpdf/src/MltP.h"

// From blobs to layers: blobs unsuited as foreground are marked; the rest are grouped
// by colour, first within square bins and then in a pyramid of ever larger bins, into
// clusters of spatially overlapping sub-clusters; the sub-clusters become the layer
// candidates, are merged where they overlap, dropped when light or mostly marked, and
// each remaining one becomes a bilevel plane painted in its mean colour.

#include "compactpdf/src/NLayFail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kMltPClusterUnit = ".\\src\\MltP.cpp";

// Both tests take a cluster record or anything with its box and colour fields (SpatialKey).
template <class A, class B> bool NearInColour(const MltPRun* run, const A& a, const B& b) {
    const int d = run->mergeDistance;
    if (run->gray)
        return std::abs(a.colour[0] - b.colour[0]) < d;
    const int dCr = a.colour[2] - b.colour[2];
    const int dCb = a.colour[1] - b.colour[1];
    const int q = (a.colour[0] - b.colour[0]) >> 1;
    return dCr * dCr + dCb * dCb + q * q < d;
}

template <class A, class B> bool Overlap(const A& a, const B& b) {
    return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

void UnionBox(MltPBlob& t, const MltPBlob& s) {
    t.left = std::min(t.left, s.left);
    t.right = std::max(t.right, s.right);
    t.top = std::min(t.top, s.top);
    t.bottom = std::max(t.bottom, s.bottom);
}

MltPBlob* ListTail(MltPBlob* head) {
    while (head != nullptr && head->next != nullptr)
        head = head->next;
    return head;
}

// Merges the box, colour and weight of record s into t: weighted colour, union box, summed weight.
void MergeFields(MltPBlob& t, const MltPBlob& s) {
    const long long ws = s.weight, wt = t.weight;
    if (ws + wt > 0)
        for (int k = 0; k < 3; ++k)
            t.colour[k] = static_cast<int>((ws * s.colour[k] + wt * t.colour[k]) / (ws + wt));
    UnionBox(t, s);
    t.weight = static_cast<int>(std::min<long long>(ws + wt, kMltPMaxWeight));
}

// Merges record s into t; s's members go in front of t's.
void Merge(MltPBlob& t, MltPBlob& s) {
    MergeFields(t, s);
    if (s.members != nullptr) {
        ListTail(s.members)->next = t.members;
        t.members = s.members;
        s.members = nullptr;
    }
}

// Debug level 2: one record of a cluster listing.
void LogListRecord(FILE* f, const char* prefix, const MltPBlob& r) {
    int members = 0;
    for (const MltPBlob* m = r.members; m != nullptr; m = m->next)
        ++members;
    std::fprintf(f, "%s %5d %9d  [ %5d %5d %5d %5d ] %6d  Clr %3d %3d %3d  M %02x", prefix, r.index,
                 static_cast<int>(reinterpret_cast<uintptr_t>(&r) & 0x7FFFFFFF), r.left, r.top,
                 r.right - r.left + 1, r.bottom - r.top + 1, r.weight, r.colour[0], r.colour[1], r.colour[2],
                 r.mark & 0xFF);
    if (members > 0)
        std::fprintf(f, "  K %3d", members);
    std::fprintf(f, "\n");
}

// Debug level 2: a step title and the cluster list after it (clusters and their blobs).
void LogClusters(MltPRun* run, const char* title, const MltPBlob* head) {
    FILE* f = run->log;
    if (f == nullptr || run->dumpBase == nullptr)
        return;
    int clusters = 0, blobs = 0;
    for (const MltPBlob* c = head; c != nullptr; c = c->next)
        ++clusters;
    std::fprintf(f, "%s", title);
    std::fprintf(f, "  Cnt:    %2d\n", clusters);
    for (const MltPBlob* c = head; c != nullptr; c = c->next) {
        LogListRecord(f, "   S ", *c);
        for (const MltPBlob* b = c->members; b != nullptr; b = b->next, ++blobs)
            LogListRecord(f, "    B", *b);
    }
    std::fprintf(f, "Total0:  %4d\n", clusters);
    std::fprintf(f, "Total1:  %4d\n", blobs);
}

bool Detailed(const MltPRun* run) {
    return run->log != nullptr && run->dumpBase != nullptr;
}

// Debug level 2: the clusters, sub-clusters and blobs of every bin.
void LogBins(MltPRun* run, MltPBlob* const* bins, int cols, int rows) {
    if (!Detailed(run))
        return;
    FILE* f = run->log;
    int total[3] = {0, 0, 0};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const MltPBlob* list = bins[static_cast<size_t>(r) * cols + c];
            int count = 0;
            for (const MltPBlob* k = list; k != nullptr; k = k->next)
                ++count;
            std::fprintf(f, "Bnk:%2d  Blk:%2d\n", r, c);
            std::fprintf(f, "  Cnt0:    %2d\n", count);
            for (const MltPBlob* k = list; k != nullptr; k = k->next, ++total[0]) {
                LogListRecord(f, "  C  ", *k);
                for (const MltPBlob* sub = k->members; sub != nullptr; sub = sub->next, ++total[1]) {
                    LogListRecord(f, "   S ", *sub);
                    for (const MltPBlob* b = sub->members; b != nullptr; b = b->next, ++total[2])
                        LogListRecord(f, "    B", *b);
                }
            }
        }
    std::fprintf(f, "Total0:  %4d\nTotal1:  %4d\nTotal2:  %4d\n", total[0], total[1], total[2]);
}

// Debug level 2: blobs whose enhanced colour varies much over their pixels.
void TestBlobColors(MltPRun* run) {
    if (!Detailed(run))
        return;
    for (int i = 0; i < run->list.count; ++i) {
        const MltPBlob& b = run->list.blobs[i];
        double absDev[3] = {0, 0, 0}, sqDev[3] = {0, 0, 0};
        int n = 0;
        for (int y = b.top; y <= b.bottom; ++y) {
            const unsigned char* lab = MltP_LabelRow(run, y);
            for (int x = b.left; x <= b.right; ++x) {
                if (lab[x] != b.id)
                    continue;
                ++n;
                for (int k = 0; k < run->enhSamples; ++k) {
                    const double d = MltP_EnhRow(run, k, y)[x] - b.colour[k];
                    absDev[k] += d < 0 ? -d : d;
                    sqDev[k] += d * d;
                }
            }
        }
        if (n == 0)
            continue;
        double sd[3];
        for (int k = 0; k < 3; ++k) {
            absDev[k] /= n;
            sd[k] = std::sqrt(sqDev[k] / n);
        }
        if (!(sd[0] > 54 || sd[1] > 16 || sd[2] > 16))
            continue;
        std::fprintf(
            run->log,
            "SDV %2.0f  %2.0f  %2.0f II %5d P %3d ID %3d Cnt %8d   %5d %5d  %5d %5d   C %3d %3d %3d M:%02x\n",
            sd[0], sd[1], sd[2], b.index, b.plane, b.id, b.weight, b.left, b.top, b.right - b.left + 1,
            b.bottom - b.top + 1, b.colour[0], b.colour[1], b.colour[2], b.mark & 0xFF);
        std::fprintf(run->log, "    A: %6.1f  %6.1f  %6.1f\n", absDev[0], absDev[1], absDev[2]);
        std::fprintf(run->log, "    S: %6.1f  %6.1f  %6.1f\n", sd[0], sd[1], sd[2]);
    }
}

void MarkGraphics(MltPRun* run) {
    const NLayParams& p = *run->params;
    for (int i = 0; i < run->list.count; ++i) {
        MltPBlob& b = run->list.blobs[i];
        const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
        const long long area = static_cast<long long>(w) * h;
        // The first test that applies marks the blob; its number counts in the summary.
        static constexpr int kMarks[5] = {kMarkSmall, kMarkSparse, kMarkElongated, kMarkLarge,
                                          kMarkLargeBright};
        int test = -1;
        if (area < p.MinArea)
            test = 0;
        else if (static_cast<long long>(b.weight) * 100 / area < p.MinDensityPcnt)
            test = 1;
        else if (w / h > p.MaxAspect || h / w > p.MaxAspect)
            test = 2;
        else if (w > p.MaxDimension || h > p.MaxDimension)
            test = 3;
        else if (area > p.MaxWtArea && b.colour[0] >= p.MaxWtAreaWtThr)
            test = 4;
        if (test >= 0) {
            b.mark = kMarks[test];
            run->graphics[test]++;
            run->graphics[6]++;
            if (run->log != nullptr && run->dumpBase != nullptr) {
                switch (test) {
                case 0:
                    std::fprintf(run->log, "Area too small:%3dx%3d < %3d\n", w, h, p.MinArea);
                    break;
                case 1:
                    std::fprintf(run->log, "Density Percent too small:%3d < %3d\n",
                                 static_cast<int>(static_cast<long long>(b.weight) * 100 / area),
                                 p.MinDensityPcnt);
                    break;
                case 2:
                    std::fprintf(run->log, "Max Aspect of:%3d and %3d > %d\n", w / h, h / w, p.MaxAspect);
                    break;
                case 3:
                    std::fprintf(run->log, "Dimension too large:%3d or %3d > %3d\n", w, h, p.MaxDimension);
                    break;
                default:
                    std::fprintf(run->log, "BigWtArea:%6d > %6d and all cmps > %d\n", static_cast<int>(area),
                                 p.MaxWtArea, p.MaxWtAreaWtThr);
                    break;
                }
                MltP_LogRecord(run->log, i, b);
            }
        }
    }
    if (run->log != nullptr) {
        const int n = run->list.count, marked = run->graphics[6];
        std::fprintf(run->log, "MarkedGraphics:  %5d of %5d  (Left:%5d)\n", marked, n, n - marked);
        static constexpr const char* kTests[6] = {
            "  Area:  ", "  Den:   ", "  Aspt:  ", "  Dim:   ", "  BigWt: ", "  Var:   "};
        for (int t = 0; t < 6; ++t)
            std::fprintf(run->log, "%s%5d of %5d\n", kTests[t], run->graphics[t], marked);
    }
}

void MarkColourSpread(MltPRun* run) {
    const int lim = run->params->Blob2EnhClrVarLim;
    if (run->dumpBase != nullptr && run->log != nullptr) {
        std::fprintf(run->log, "\n Remove ID of Bad Color (Resol=1/%d)", 1);
        std::fprintf(run->log, "\n Blob2EnhClrVarSize : %d ", 60);
        std::fprintf(run->log, "\n Blob2EnhClrVarLim  : %d \n", lim);
    }
    for (int i = 0; i < run->list.count; ++i) {
        MltPBlob& b = run->list.blobs[i];
        if (b.mark >= 32 || b.weight < 60)
            continue;
        int off = 0;
        for (int y = b.top; y <= b.bottom; y += 2) {
            const unsigned char* lab = MltP_LabelRow(run, y);
            const unsigned char* cb = MltP_EnhRow(run, 1, y);
            const unsigned char* cr = MltP_EnhRow(run, 2, y);
            for (int x = b.left; x < b.right; x += 2) {
                if (lab[x] != b.id || lab[x + 1] != b.id)
                    continue;
                const int dr = cr[x] - b.colour[2], db = cb[x] - b.colour[1];
                if (dr * dr + db * db > lim)
                    ++off;
            }
        }
        if (off >= 15)
            b.mark = kMarkColourSpread;
    }
}

// A cluster or sub-cluster record while the blobs are grouped, with two more links. The first is a
// cluster's first sub-cluster that a later blob may still reach, or a sub-cluster's next one, in the
// order of the cluster's sub-cluster list: a sub-cluster whose bottom lies above the top of every later
// blob's neighbourhood can take no more blobs, so the search for the one a blob joins passes it by for
// good. The second is the last of the record's members, so that lists are joined without a walk.
struct GroupRecord {
    MltPBlob record;
    MltPBlob* reachable;
    MltPBlob* last;
};

MltPBlob*& Reachable(MltPBlob* r) {
    return reinterpret_cast<GroupRecord*>(r)->reachable;
}

MltPBlob*& LastMember(MltPBlob* r) {
    return reinterpret_cast<GroupRecord*>(r)->last;
}

// Puts a member in front of a group record's members.
void PushMember(MltPBlob* r, MltPBlob* m) {
    m->next = r->members;
    if (r->members == nullptr)
        LastMember(r) = m;
    r->members = m;
}

// Merge for group records: s's members go in front of t's, joined at s's last member.
void MergeGroup(MltPBlob& t, MltPBlob& s) {
    MergeFields(t, s);
    if (s.members != nullptr) {
        LastMember(&s)->next = t.members;
        if (t.members == nullptr)
            LastMember(&t) = LastMember(&s);
        t.members = s.members;
        s.members = nullptr;
    }
}

// The group records of one clustering, in one block in the order they are made, which is the blobs'
// reading order: a walk of a list of them stays among neighbours in memory. A blob makes at most a
// cluster and a sub-cluster. A record merged into another is left where it is; the block goes once the
// final sub-clusters are copied out.
struct GroupPool {
    GroupRecord* records = nullptr;
    int used = 0;
};

MltPBlob* NewGroupRecord(GroupPool& pool, const MltPBlob& from) {
    GroupRecord* r = &pool.records[pool.used++];
    r->record = from;
    r->record.next = nullptr;
    r->record.members = nullptr;
    r->reachable = nullptr;
    r->last = nullptr;
    return &r->record;
}

// In one bin list: later clusters near in colour join the earlier one, then later
// sub-clusters overlapping its first sub-cluster join that one. Returns the list's last cluster.
MltPBlob* MergeInList(MltPRun* run, MltPBlob*& head) {
    MltPBlob* last = nullptr;
    for (MltPBlob* s = head; s != nullptr; s = s->next) {
        last = s;
        for (MltPBlob** link = &s->next; *link != nullptr;) {
            MltPBlob* c = *link;
            if (NearInColour(run, *s, *c)) {
                *link = c->next;
                MergeGroup(*s, *c);
            } else {
                link = &c->next;
            }
        }
        MltPBlob* first = s->members;
        if (first == nullptr)
            continue;
        for (MltPBlob* before = first; before->next != nullptr;) {
            MltPBlob* sub = before->next;
            if (Overlap(*first, *sub)) {
                before->next = sub->next;
                if (before->next == nullptr)
                    LastMember(s) = before;
                MergeGroup(*first, *sub);
            } else {
                before = sub;
            }
        }
    }
    return last;
}

// How far a blob's neighbourhood reaches beyond its box along a side of the given length.
int NeighbourReach(const NLayParams& p, int length) {
    return std::min(p.NbrMaxContext, static_cast<int>(length * p.NbrDistFac));
}

MltPBlob* MergeClusters(MltPRun* run, GroupPool& pool) {
    SState* ctx = run->ctx;
    const NLayParams& p = *run->params;
    const int lg = p.ClusterBinSizeLg;
    int cols = ((run->width - 1) >> lg) + 1;
    int rows = ((run->height - 1) >> lg) + 1;
    MltPBlob** bins =
        static_cast<MltPBlob**>(SState_Calloc(ctx, static_cast<size_t>(cols) * rows, sizeof(MltPBlob*)));
    // The last cluster of each bin list, for joining the lists of four bins.
    MltPBlob** lasts =
        static_cast<MltPBlob**>(SState_Calloc(ctx, static_cast<size_t>(cols) * rows, sizeof(MltPBlob*)));
    if (bins == nullptr || lasts == nullptr)
        NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
    // The highest top of the neighbourhoods of each blob and the blobs after it.
    const int count = run->list.count;
    long long* reachTop = static_cast<long long*>(
        SState_Malloc(ctx, static_cast<size_t>(std::max(count, 1)) * sizeof(long long)));
    if (reachTop == nullptr)
        NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
    long long highest = INT64_MAX;
    for (int i = count - 1; i >= 0; --i) {
        const MltPBlob& b = run->list.blobs[i];
        if (!(b.mark & kMarkNoCluster))
            highest =
                std::min(highest, static_cast<long long>(b.top) - NeighbourReach(p, b.bottom - b.top + 1));
        reachTop[i] = highest;
    }
    for (int i = 0; i < count; ++i) {
        MltPBlob& b = run->list.blobs[i];
        if (b.mark & kMarkNoCluster)
            continue;
        const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
        const int ex = NeighbourReach(p, w);
        const int ey = NeighbourReach(p, h);
        MltPBlob ext = b;
        ext.left -= ex;
        ext.right += ex;
        ext.top -= ey;
        ext.bottom += ey;
        ext.next = nullptr;
        ext.members = nullptr;
        b.next = nullptr;
        MltPBlob*& bin = bins[static_cast<size_t>(b.top >> lg) * cols + (b.left >> lg)];
        MltPBlob* cluster = bin;
        while (cluster != nullptr && !NearInColour(run, *cluster, ext))
            cluster = cluster->next;
        if (cluster != nullptr) {
            MergeFields(*cluster, ext);
            // The first sub-cluster in list order that overlaps the neighbourhood; those out of reach
            // of this blob and every later one leave the search.
            MltPBlob* sub = nullptr;
            for (MltPBlob** link = &Reachable(cluster); *link != nullptr;) {
                MltPBlob* s = *link;
                if (s->bottom < reachTop[i]) {
                    *link = Reachable(s);
                } else if (Overlap(*s, ext)) {
                    sub = s;
                    break;
                } else {
                    link = &Reachable(s);
                }
            }
            if (sub != nullptr) {
                MergeFields(*sub, ext);
                PushMember(sub, &b);
            } else {
                sub = NewGroupRecord(pool, ext);
                PushMember(sub, &b);
                PushMember(cluster, sub);
                Reachable(sub) = Reachable(cluster);
                Reachable(cluster) = sub;
            }
        } else {
            cluster = NewGroupRecord(pool, ext);
            MltPBlob* sub = NewGroupRecord(pool, ext);
            PushMember(sub, &b);
            PushMember(cluster, sub);
            Reachable(cluster) = sub;
            cluster->next = bin;
            bin = cluster;
        }
    }
    SState_Free(ctx, reachTop);
    if (Detailed(run)) {
        std::fprintf(
            run->log,
            "  MltP_BuildClusters\n    blbs:  %5d\n    blks:  %5d\n    bnds:  %5d\n    dist:  %5d\nInitial\n",
            run->list.count, cols, rows, run->mergeDistance);
        LogBins(run, bins, cols, rows);
    }
    // Pyramid: merge within bins, then halve the grid, until one bin is left.
    while (cols * rows > 1) {
        for (int i = 0; i < cols * rows; ++i)
            lasts[i] = MergeInList(run, bins[i]);
        if (Detailed(run)) {
            std::fprintf(run->log, "MltP_MergeClusters: ssBlks:%2d  ssBnds:%2d\n", cols, rows);
            LogBins(run, bins, cols, rows);
        }
        const int nc = (cols + 1) / 2, nr = (rows + 1) / 2;
        MltPBlob** next =
            static_cast<MltPBlob**>(SState_Calloc(ctx, static_cast<size_t>(nc) * nr, sizeof(MltPBlob*)));
        for (int r = 0; r < nr; ++r) {
            for (int c = 0; c < nc; ++c) {
                MltPBlob** tail = &next[static_cast<size_t>(r) * nc + c];
                const int srcs[4][2] = {
                    {2 * r, 2 * c}, {2 * r, 2 * c + 1}, {2 * r + 1, 2 * c}, {2 * r + 1, 2 * c + 1}};
                for (const auto& rc : srcs) {
                    if (rc[0] >= rows || rc[1] >= cols)
                        continue;
                    const size_t from = static_cast<size_t>(rc[0]) * cols + rc[1];
                    if (bins[from] == nullptr)
                        continue;
                    *tail = bins[from];
                    tail = &lasts[from]->next;
                }
            }
        }
        SState_Free(ctx, bins);
        bins = next;
        cols = nc;
        rows = nr;
        if (Detailed(run)) {
            std::fprintf(run->log, "MltP_ClusterArraySubSample: ssBlks:%2d  ssBnds:%2d\n", cols, rows);
            LogBins(run, bins, cols, rows);
        }
    }
    MergeInList(run, bins[0]);
    if (Detailed(run)) {
        std::fprintf(run->log, "MltP_MergeClusters: ssBlks:%2d  ssBnds:%2d\n", cols, rows);
        LogBins(run, bins, cols, rows);
    }
    MltPBlob* result = bins[0];
    SState_Free(ctx, lasts);
    SState_Free(ctx, bins);
    return result;
}

// The sub-cluster lists of all clusters joined in cluster order, each sub-cluster copied into a block
// of its own, made in list order.
MltPBlob* StripColorLevel(MltPRun* run, const MltPBlob* clusters) {
    MltPBlob* head = nullptr;
    MltPBlob** tail = &head;
    for (; clusters != nullptr; clusters = clusters->next) {
        for (const MltPBlob* sub = clusters->members; sub != nullptr; sub = sub->next) {
            MltPBlob* r = static_cast<MltPBlob*>(SState_Malloc(run->ctx, sizeof(MltPBlob)));
            if (r == nullptr)
                NLay_Fail(run->ctx, kMltPClusterUnit, __LINE__);
            *r = *sub;
            r->next = nullptr;
            *tail = r;
            tail = &r->next;
        }
    }
    return head;
}

} // namespace

MltPBlob* MltP_BuildClusters(MltPRun* run) {
    GroupPool pool;
    pool.records = static_cast<GroupRecord*>(SState_Malloc(
        run->ctx, (2 * static_cast<size_t>(std::max(run->list.count, 0)) + 1) * sizeof(GroupRecord)));
    if (pool.records == nullptr)
        NLay_Fail(run->ctx, kMltPClusterUnit, __LINE__);
    MltPBlob* clusters = MergeClusters(run, pool);
    MltP_LogTime(run, "MltP_BuildClusters", false);
    clusters = StripColorLevel(run, clusters);
    SState_Free(run->ctx, pool.records);
    LogClusters(run, "MltP_StripColorLevel Strip\n", clusters);
    MltP_LogTime(run, "MltP_StripColorLevel", false);
    return clusters;
}

namespace {

// The later clusters that may join a cluster in the spatial merge, found through a grid over the
// page: each cluster is listed, by its position in the cluster list, in every cell its box touches.
// A cluster's box only changes on its own turn, after every earlier cluster has had its turn, so the
// grid built from the boxes at the start holds each later cluster where it is when it is looked at.
// The box and colour of a cluster waiting for the spatial merge, packed apart from its record: the
// tests against the merging cluster read these, in list order, from one small array.
struct SpatialKey {
    int left, right, top, bottom;
    int colour[3];
};

SpatialKey KeyOf(const MltPBlob& c) {
    return SpatialKey{c.left, c.right, c.top, c.bottom, {c.colour[0], c.colour[1], c.colour[2]}};
}

// A cluster whose box covers more cells than this (one grown along a text line) first tries this many
// clusters after the last one it took, one by one, before it searches the grid; a smaller box goes to
// the grid at once.
constexpr int kFewCells = 8;
constexpr int kNearSuccessors = 16;

struct SpatialGrid {
    int cols = 0, rows = 0, cellLg = 5;
    int* cellStart = nullptr; // cols * rows + 1 offsets into entries
    int* entries = nullptr;   // positions, ascending within a cell

    // The cells under a box, clamped to the grid: clamping keeps overlapping boxes on a shared cell, so
    // boxes reaching past the page need no cells of their own. A box with its sides swapped covers the
    // span between them, which is where anything overlapping it must reach.
    template <class Box> void cells_of(const Box& b, int* c0, int* c1, int* r0, int* r1) const {
        *c0 = std::clamp(std::min(b.left, b.right) >> cellLg, 0, cols - 1);
        *c1 = std::clamp(std::max(b.left, b.right) >> cellLg, 0, cols - 1);
        *r0 = std::clamp(std::min(b.top, b.bottom) >> cellLg, 0, rows - 1);
        *r1 = std::clamp(std::max(b.top, b.bottom) >> cellLg, 0, rows - 1);
    }

    // Lists every box, by position, in the cells it touches, over a page of the given size (boxes may
    // reach past it). The cells are about as large as the mean box side: a box then touches a few
    // cells, each listing a few boxes, at any density of the page. They are larger while there would be
    // many more cells than boxes, or many more entries (a few boxes as large as the page among many
    // small ones), so that the grid costs time and memory in proportion to the boxes.
    void build(SState* ctx, const SpatialKey* keys, int n, int width, int height, long long sides) {
        const long long maxEntries = std::max(65536LL, 32LL * n);
        const long long meanSide = sides / (2LL * n) + 1;
        const long long maxCells = std::max(4096LL, 4LL * n);
        size_t cells = 0;
        for (cellLg = 3;; ++cellLg) {
            cols = static_cast<int>((std::max(width, 1) - 1LL) >> cellLg) + 1;
            rows = static_cast<int>((std::max(height, 1) - 1LL) >> cellLg) + 1;
            const bool single = cols == 1 && rows == 1;
            if (!single && ((1LL << cellLg) < meanSide || static_cast<long long>(cols) * rows > maxCells))
                continue;
            cells = static_cast<size_t>(cols) * rows;
            cellStart = static_cast<int*>(SState_Calloc(ctx, cells + 1, sizeof(int)));
            if (cellStart == nullptr)
                NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
            long long total = 0;
            for (int i = 0; i < n; ++i) {
                int c0, c1, r0, r1;
                cells_of(keys[i], &c0, &c1, &r0, &r1);
                for (int r = r0; r <= r1; ++r)
                    for (int c = c0; c <= c1; ++c)
                        ++cellStart[static_cast<size_t>(r) * cols + c + 1];
                total += static_cast<long long>(c1 - c0 + 1) * (r1 - r0 + 1);
            }
            if (single || total <= maxEntries)
                break;
            cellStart = static_cast<int*>(SState_Free(ctx, cellStart));
        }
        for (size_t k = 0; k < cells; ++k)
            cellStart[k + 1] += cellStart[k];
        const int total = cellStart[cells];
        entries =
            static_cast<int*>(SState_Malloc(ctx, static_cast<size_t>(total > 0 ? total : 1) * sizeof(int)));
        int* fill = static_cast<int*>(SState_Malloc(ctx, cells * sizeof(int)));
        if (entries == nullptr || fill == nullptr)
            NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
        std::memcpy(fill, cellStart, cells * sizeof(int));
        for (int i = 0; i < n; ++i) {
            int c0, c1, r0, r1;
            cells_of(keys[i], &c0, &c1, &r0, &r1);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    entries[fill[static_cast<size_t>(r) * cols + c]++] = i;
        }
        SState_Free(ctx, fill);
    }
};

} // namespace

// Each cluster in list order takes in every later cluster near in colour whose box overlaps its own,
// its box and colour changing with each one taken. The next one taken is always the first in list
// order that qualifies against the cluster as it is by then; any such cluster shares a grid cell
// with the cluster's box, so the cells under the box are searched instead of the rest of the list.
// Same merges in the same order as a walk of the whole list, without looking at every pair.
void MltP_MergeSpacial(MltPRun* run, MltPBlob* head) {
    SState* ctx = run->ctx;
    // One walk of the list, whose records lie scattered: the order, and the keys. A cluster's box and
    // colour change only on its own turn, so the keys of the later clusters hold. Their sides size the
    // cells of the grid.
    size_t capacity = 256;
    int n = 0;
    MltPBlob** order = static_cast<MltPBlob**>(SState_Malloc(ctx, capacity * sizeof(MltPBlob*)));
    SpatialKey* keys = static_cast<SpatialKey*>(SState_Malloc(ctx, capacity * sizeof(SpatialKey)));
    if (order == nullptr || keys == nullptr)
        NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
    long long sides = 0;
    for (MltPBlob* p = head; p != nullptr; p = p->next) {
        if (static_cast<size_t>(n) == capacity) {
            capacity *= 2;
            order = static_cast<MltPBlob**>(SState_Realloc(ctx, order, capacity * sizeof(MltPBlob*)));
            keys = static_cast<SpatialKey*>(SState_Realloc(ctx, keys, capacity * sizeof(SpatialKey)));
            if (order == nullptr || keys == nullptr)
                NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
        }
        order[n] = p;
        keys[n] = KeyOf(*p);
        sides += std::abs(static_cast<long long>(p->right) - p->left) +
                 std::abs(static_cast<long long>(p->bottom) - p->top);
        ++n;
    }
    if (n < 2) {
        SState_Free(ctx, keys);
        SState_Free(ctx, order);
        return;
    }
    unsigned char* taken = static_cast<unsigned char*>(SState_Calloc(ctx, static_cast<size_t>(n), 1));
    if (taken == nullptr)
        NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
    SpatialGrid grid;
    grid.build(ctx, keys, n, run->width, run->height, sides);
    for (int i = 0; i < n; ++i) {
        if (taken[i])
            continue;
        // The cluster's box and colour are read from its key, which holds them until its first merge,
        // and from the record only after a merge has brought the record into the cache anyway: a
        // cluster that takes nothing costs no visit to its record.
        SpatialKey a = keys[i];
        for (int after = i;;) {
            int next = n;
            // A small box has the cells under it searched at once. A box grown along a text line covers
            // many cells: it first tries the clusters right after the last one taken, in list order (on
            // a page in reading order the next one to take is mostly among them, and the first that
            // qualifies is the one), and has the cells searched only when none does, for what lies
            // beyond them.
            int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
            grid.cells_of(a, &c0, &c1, &r0, &r1);
            int near = after + 1;
            if (static_cast<long long>(c1 - c0 + 1) * (r1 - r0 + 1) > kFewCells) {
                near = std::min(n, after + 1 + kNearSuccessors);
                for (int j = after + 1; j < near; ++j) {
                    if (!taken[j] && NearInColour(run, a, keys[j]) && Overlap(a, keys[j])) {
                        next = j;
                        break;
                    }
                }
                if (next < n || near == n)
                    r1 = r0 - 1;
            }
            for (int r = r0; r <= r1; ++r) {
                for (int c = c0; c <= c1; ++c) {
                    const size_t cell = static_cast<size_t>(r) * grid.cols + c;
                    const int* first = grid.entries + grid.cellStart[cell];
                    const int* last = grid.entries + grid.cellStart[cell + 1];
                    for (const int* e = std::upper_bound(first, last, near - 1); e != last && *e < next;
                         ++e) {
                        if (!taken[*e] && NearInColour(run, a, keys[*e]) && Overlap(a, keys[*e])) {
                            next = *e;
                            break;
                        }
                    }
                }
            }
            if (next == n)
                break;
            taken[next] = 1;
            MltPBlob& record = *order[i];
            Merge(record, *order[next]);
            a = KeyOf(record);
            SState_Free(ctx, order[next]);
            after = next;
        }
    }
    // The list keeps the clusters not taken, in their order: only a cluster followed by a taken one needs
    // a new successor, so the records of the others are not visited again.
    int last = 0;
    for (int i = 1; i < n; ++i) {
        if (taken[i])
            continue;
        if (taken[i - 1])
            order[last]->next = order[i];
        last = i;
    }
    if (last != n - 1)
        order[last]->next = nullptr;
    SState_Free(ctx, grid.entries);
    SState_Free(ctx, grid.cellStart);
    SState_Free(ctx, keys);
    SState_Free(ctx, taken);
    SState_Free(ctx, order);
}

namespace {

// Box, weight, colour and mark share of a cluster from its member blobs. With
// `halveBefore` the running sums are halved before a member is added once the weight
// has reached the limit, otherwise after adding when it exceeds it.
void Recalc(MltPBlob& c, bool halveBefore) {
    long long w = 0, sum[3] = {0, 0, 0};
    int members = 0, marked = 0;
    c.left = c.top = 0x7FFFFFFF;
    c.right = c.bottom = -1;
    for (MltPBlob* b = c.members; b != nullptr; b = b->next) {
        if (halveBefore && w >= kMltPMaxWeight) {
            w /= 2;
            for (long long& s : sum)
                s /= 2;
        }
        w += b->weight;
        for (int k = 0; k < 3; ++k)
            sum[k] += static_cast<long long>(b->weight) * b->colour[k];
        if (!halveBefore && w > kMltPMaxWeight) {
            w /= 2;
            for (long long& s : sum)
                s /= 2;
        }
        UnionBox(c, *b);
        ++members;
        if (b->mark != 0)
            ++marked;
    }
    c.weight = static_cast<int>(w);
    for (int k = 0; k < 3; ++k)
        c.colour[k] = w > 0 ? static_cast<int>(sum[k] / w) : 0;
    c.mark = members > 0 ? marked * 255 / members : 0;
}

void DropCluster(MltPRun* run, MltPBlob** link) {
    MltPBlob* c = *link;
    for (MltPBlob* b = c->members; b != nullptr; b = b->next)
        b->mark |= kMarkDroppedCluster;
    *link = c->next;
    SState_Free(run->ctx, c);
}

void Cleanup(MltPRun* run, MltPBlob*& head) {
    const NLayParams& p = *run->params;
    for (MltPBlob** link = &head; *link != nullptr;) {
        MltPBlob* c = *link;
        Recalc(*c, true);
        if (c->mark > p.ClusterMarkedPctLimScaled || c->weight < p.ClusterWeightMin) {
            DropCluster(run, link);
            continue;
        }
        for (MltPBlob* b = c->members; b != nullptr; b = b->next)
            b->mark = 0;
        link = &c->next;
    }
}

void MarkInners(MltPRun* run) {
    MltPBlob* blobs = run->list.blobs;
    const int n = run->list.count;
    for (int i = 0; i < n; ++i) {
        const MltPBlob& A = blobs[i];
        if (A.mark != 0)
            continue;
        for (int j = i + 1; j < n; ++j) {
            MltPBlob& B = blobs[j];
            if (B.mark != 0)
                continue;
            if (B.top >= A.bottom)
                break;
            if (!(A.top < B.top && B.bottom < A.bottom && A.left < B.left && B.right < A.right))
                continue;
            // A pair inside the box: read the middle row of B from A's left.
            const unsigned char* lab = MltP_LabelRow(run, (B.top + B.bottom) / 2);
            int s = 0;
            for (int x = A.left; x <= A.right; ++x) {
                const int v = lab[x];
                if (s == 0) {
                    if (v == A.id)
                        s = 1;
                    else if (v == B.id)
                        s = 10;
                } else if (s == 1) {
                    if (v == B.id)
                        s = 2;
                    else if (v != A.id)
                        s = 0;
                }
            }
            run->innerPairs++;
            if (s == 2) {
                B.mark = kMarkInner;
                run->inners++;
            }
        }
    }
}

void RemoveInners(MltPRun* run, MltPBlob*& head) {
    for (MltPBlob** link = &head; *link != nullptr;) {
        MltPBlob* c = *link;
        for (MltPBlob** m = &c->members; *m != nullptr;) {
            if ((*m)->mark == kMarkInner)
                *m = (*m)->next;
            else
                m = &(*m)->next;
        }
        Recalc(*c, false);
        // An emptied cluster goes whatever the weight limit.
        if (c->members == nullptr || c->weight < run->params->ClusterWeightMin) {
            if (run->log != nullptr && run->dumpBase != nullptr) {
                std::fprintf(run->log, "Removing Cluster that contained too many inners\n");
                LogListRecord(run->log, "  C  ", *c);
            }
            DropCluster(run, link);
            continue;
        }
        link = &c->next;
    }
}

void SortClusters(MltPBlob* head) {
    for (MltPBlob* r = head; r != nullptr; r = r->next) {
        for (MltPBlob* p = r->next; p != nullptr; p = p->next) {
            if (r->weight < p->weight) {
                MltPBlob* rn = r->next;
                MltPBlob* pn = p->next;
                std::swap(*r, *p);
                r->next = rn;
                p->next = pn;
            }
        }
    }
}

} // namespace

VKMImage* MltP_BuildPlanes(MltPRun* run) {
    SState* ctx = run->ctx;
    MltPBlobList& list = run->list;
    MltP_DumpRecords(run, "_ida.txt", list.blobs, list.count);
    std::stable_sort(list.blobs, list.blobs + list.count, [](const MltPBlob& a, const MltPBlob& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    for (int i = 0; i < list.count; ++i)
        list.blobs[i].index = i;
    MltP_LogTime(run, "SortAndMaybeConvertToGray", false);
    MltP_DumpRecords(run, "_ida.txt", list.blobs, list.count);
    MarkGraphics(run);
    if (!run->gray)
        MarkColourSpread(run);
    MltP_LogTime(run, "MltP_MarkGraphics", false);
    MltP_DumpBlobs(run, "_una", false);
    MltP_DumpBlobs(run, "_mka", true);
    MltP_DumpRecords(run, "_idb.txt", list.blobs, list.count);

    MltPBlob* clusters = MltP_BuildClusters(run);
    MltP_MergeSpacial(run, clusters);
    LogClusters(run, "MltP_MergeSpacialClusters MltP_IDMerge\n", clusters);
    MltP_LogTime(run, "MltP_MergeSpacialClusters", false);
    Cleanup(run, clusters);
    LogClusters(run, "MltP_CleanupClusters Remove bad clusters - ReAdjustBlobMarks\n", clusters);
    MltP_LogTime(run, "MltP_CleanupClusters", false);
    MarkInners(run);
    if (run->log != nullptr)
        std::fprintf(run->log, "Inners %d of %d\n", run->inners, run->innerPairs);
    MltP_LogTime(run, "MltP_MarkInners", false);
    MltP_DumpBlobs(run, "_unc", false);
    MltP_DumpBlobs(run, "_mkc", true);
    RemoveInners(run, clusters);
    LogClusters(run, "MltP_RemoveInnersAndReCalc Recompute\n", clusters);
    MltP_LogTime(run, "MltP_RemoveInnersAndReCalc", false);
    TestBlobColors(run);
    SortClusters(clusters);
    LogClusters(run, "MltP_SortClusters Sort\n", clusters);
    MltP_LogTime(run, "MltP_SortClusters", false);

    // Plane table: entry 0 is the page, then one entry per cluster.
    int n = 0;
    for (MltPBlob* c = clusters; c != nullptr; c = c->next)
        ++n;
    MltPBlob* table =
        static_cast<MltPBlob*>(SState_Calloc(ctx, static_cast<size_t>(n) + 1, sizeof(MltPBlob)));
    table[0].left = 0;
    table[0].right = run->width - 1;
    table[0].top = 0;
    table[0].bottom = run->height - 1;
    table[0].colour[0] = table[0].colour[1] = table[0].colour[2] = 255;
    table[0].weight = run->width * run->height;
    int e = 1;
    for (MltPBlob* c = clusters; c != nullptr; ++e) {
        MltPBlob* next = c->next;
        table[e] = *c;
        table[e].plane = e;
        table[e].next = nullptr;
        for (MltPBlob* b = c->members; b != nullptr; b = b->next)
            b->plane = e;
        SState_Free(ctx, c);
        c = next;
    }
    if (run->log != nullptr) {
        double area = 0;
        for (e = 1; e <= n; ++e)
            area += static_cast<double>(table[e].right - table[e].left + 1) *
                    (table[e].bottom - table[e].top + 1);
        std::fprintf(run->log, "  FGPlanes: %3d\n", n);
        std::fprintf(run->log, "  FGPages:  %5.1f\n", area / (static_cast<double>(run->width) * run->height));
        std::fprintf(run->log, "Planes:\n");
        for (e = 0; e <= n; ++e) {
            const MltPBlob& t = table[e];
            std::fprintf(
                run->log,
                "  %5d  %5d Pln %3d Bid %3d Cnt %8d [ %5d %5d    %5d %5d ] Clr: %3d %3d %3d M %02x\n", e,
                t.index, t.plane, t.id, t.weight, t.left, t.top, t.right - t.left + 1, t.bottom - t.top + 1,
                t.colour[0], t.colour[1], t.colour[2], t.mark & 0xFF);
        }
    }
    MltP_LogTime(run, "MltP_MoveToPlaneRep", false);
    MltP_DumpBlobs(run, "_und", false);
    MltP_DumpBlobs(run, "_mkd", true);
    MltP_DumpRecords(run, "_idc.txt", list.blobs, list.count);
    for (e = 1; e <= n; ++e) { // byte-aligned boxes, grown to the left and up
        table[e].left &= ~7;
        table[e].top &= ~7;
    }

    MltP_DumpRecords(run, "_pln.txt", table, n + 1);
    MltP_DumpRecords(run, "_idx.txt", list.blobs, list.count);
    VKMImage* output = nullptr;
    VKMMRC_CreateImage(ctx, run->input->name, run->width, run->height, run->input->xResolution,
                       run->input->yResolution, &output);
    if (output == nullptr)
        NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
    const size_t pageLine = static_cast<size_t>(run->width + 7) / 8;
    unsigned char* page = nullptr;
    for (e = 0; e <= n; ++e) {
        const MltPBlob& t = table[e];
        const int w = t.right - t.left + 1, h = t.bottom - t.top + 1;
        const size_t lb = static_cast<size_t>(t.right - t.left + 8) / 8;
        unsigned char* mask = static_cast<unsigned char*>(SState_Calloc(ctx, lb * h + 1, 1));
        if (e == 0)
            page = mask;
        for (MltPBlob* b = t.members; e > 0 && b != nullptr; b = b->next) {
            for (int y = b->top; y <= b->bottom; ++y) {
                const unsigned char* lab = MltP_LabelRow(run, y);
                unsigned char* row = mask + static_cast<size_t>(y - t.top) * lb;
                unsigned char* prow = page + static_cast<size_t>(y) * pageLine;
                for (int x = b->left; x <= b->right; ++x) {
                    if (lab[x] != b->id)
                        continue;
                    const int px = x - t.left;
                    row[px >> 3] |= static_cast<unsigned char>(0x80 >> (px & 7));
                    prow[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
                }
            }
        }
        const int values[3] = {t.colour[0], t.colour[1], t.colour[2]};
        const int second[3] = {255, 128, 128};
        if (!VKMMRC_AddPlane(ctx, output, 3, t.left, t.top, w, h, values, nullptr, 23, second, nullptr, 23,
                             mask, static_cast<int>(lb * h), 1, 0, 0, 1, static_cast<int>(lb), w, h, 2, 0,
                             118))
            NLay_Fail(ctx, kMltPClusterUnit, __LINE__);
    }
    SState_Free(ctx, table);
    MltP_LogTime(run, "MltP_CreateBinaryNLayerPlanes", false);
    return output;
}
