#include "compactpdf/src/MltP.h"
#include "compactpdf/src/MltP_Label.h"

// Blob labelling in two passes with at most 255 labels per row. Top to bottom, each
// pixel gets a provisional label by the action that the parameter table assigns to
// the classes of its upper-left, upper, left and own pixel; the labels of one row
// that belong together form cycles in the row's link table, and each cycle records
// the label that continues it in the row below. Bottom to top, the cycles become
// blob ids, the blob statistics are gathered, and a blob is emitted once a row holds
// none of its pixels.

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kNone = -1;

struct LinkEntry {
    unsigned char link;
    unsigned char forward;
};

struct Top2Bot {
    MltPRun* run;
    LinkEntry* L; // table of row y
    LinkEntry* U; // table of row y - 1
    int counter;
    int y;
    int x;
};

LinkEntry* Table(MltPRun* run, int y) {
    // Row -1 has a table of its own that stays empty.
    return reinterpret_cast<LinkEntry*>(run->linkTables + static_cast<size_t>(y + 1) * 512);
}

bool Live(const LinkEntry* t, int label) {
    return label > 0 && t[label].link != 0;
}

void Die(LinkEntry* t, int label) {
    if (label <= 0)
        return;
    int i = label;
    while (t[i].link != 0) {
        const int next = t[i].link;
        t[i].link = 0;
        t[i].forward = 0;
        i = next;
    }
}

void SetForward(LinkEntry* t, int label, int forward) {
    int i = label;
    do {
        t[i].forward = static_cast<unsigned char>(forward);
        i = t[i].link;
    } while (i != label && i != 0);
}

bool SameCycle(const LinkEntry* t, int a, int b) {
    int i = a;
    do {
        if (i == b)
            return true;
        i = t[i].link;
    } while (i != a && i != 0);
    return false;
}

int NewLabel(Top2Bot& s) {
    if (s.counter == 255) {
        if (s.y > s.run->lastTop2BotNote) {
            SState_Info(s.run->ctx, "  MltP_Top2Bot: 256 ids per scan   scn:%5d   pix:%5d\n", s.y, s.x);
            s.run->lastTop2BotNote = s.y;
        }
        return 0;
    }
    const int n = ++s.counter;
    s.L[n].link = static_cast<unsigned char>(n);
    s.L[n].forward = 0;
    return n;
}

int Link(Top2Bot& s, int m, int o) {
    if (o == 0 || (o > 0 && !Live(s.U, o))) {
        if (m > 0)
            Die(s.L, m);
        return 0;
    }
    if (m == kNone) {
        if (o == kNone)
            return NewLabel(s);
        const int f = s.U[o].forward;
        if (f != 0)
            return f;
        const int n = NewLabel(s);
        if (n != 0)
            SetForward(s.U, o, n);
        return n;
    }
    if (Live(s.L, m)) {
        if (o == kNone)
            return m;
        const int f = s.U[o].forward;
        if (f == m)
            return m;
        if (f == 0) {
            SetForward(s.U, o, m);
            return m;
        }
        if (Live(s.L, f)) {
            // Joining two cycles exchanges their links; labels already in one cycle
            // stay as they are (an exchange would split it).
            if (!SameCycle(s.L, m, f)) {
                const unsigned char t = s.L[m].link;
                s.L[m].link = s.L[f].link;
                s.L[f].link = t;
            }
            return f;
        }
        Die(s.U, o);
        Die(s.L, m);
        return 0;
    }
    // m is 0 or a dead label.
    if (o > 0) {
        Die(s.L, s.U[o].forward);
        Die(s.U, o);
    }
    return 0;
}

// Stack of free blob ids: ids come out as 255, 254, ...; id 0 is never given out.
struct IdStack {
    int entries[257];
    int count;
};

int Pop(IdStack& st) {
    return st.count < 2 ? 0 : st.entries[--st.count];
}

void Push(MltPRun* run, IdStack& st, int id) {
    if (st.count >= 256) {
        SState_Message(run->ctx, "MltP_IDStack Overflow should never happen\n");
        return;
    }
    st.entries[st.count++] = id;
}

void ResetRecord(MltPBlob& r, int id, int width, int height) {
    std::memset(&r, 0, sizeof r);
    r.left = width;
    r.right = -1;
    r.top = height;
    r.bottom = -1;
    r.id = id;
}

// Emits a complete blob with the means of its colour sums (grey mode: Y, 128, 128) and
// its weight limited to kMltPMaxWeight. The sums are unsigned: 2^24 pixels of 255 fit.
void Emit(MltPRun* run, const MltPBlob& record, const uint32_t* sums) {
    MltPBlob r = record;
    const uint32_t w = static_cast<uint32_t>(r.weight);
    for (int k = 0; k < 3; ++k)
        r.colour[k] = static_cast<int>((sums[k] + w / 2) / w);
    if (run->gray)
        r.colour[1] = r.colour[2] = 128;
    if (r.weight > kMltPMaxWeight)
        r.weight = kMltPMaxWeight;
    MltPBlobList& list = run->list;
    if (list.count == list.capacity) {
        const int grown = list.capacity + 20000;
        SState_Info(run->ctx, "  Reallocating blobs: %d -> %d\n", list.capacity, grown);
        list.blobs = static_cast<MltPBlob*>(
            SState_Realloc(run->ctx, list.blobs, sizeof(MltPBlob) * static_cast<size_t>(grown)));
        list.capacity = grown;
    }
    list.blobs[list.count++] = r;
}

} // namespace

namespace {

// One row of the top-to-bottom pass: the label map rows and link tables of rows y and y - 1.
struct Top2BotRow {
    Top2Bot s;
    const unsigned char* tab;
    const unsigned char* classAbove;
    const unsigned char* classRow;
    unsigned char* lab;
    const unsigned char* up; // the row above, or null on row 0 (no labels)
    int w;
};

Top2BotRow StartRow(MltPRun* run, int y, const unsigned char* classAbove, const unsigned char* classRow) {
    unsigned char* lab = MltP_LabelRow(run, y);
    unsigned char* up = y == 0 ? nullptr : MltP_LabelRow(run, y - 1);
    const int w = run->width;
    lab[-3] = lab[-2] = lab[-1] = 0;
    lab[w] = 0;
    if (y == 0) {
        std::memset(lab, 0, static_cast<size_t>(w));
    } else {
        up[-1] = 0;
        up[w] = 0;
    }
    return {{run, Table(run, y), Table(run, y - 1), 0, y, 0},
            run->params->T2BTECTab,
            classAbove,
            classRow,
            lab,
            up,
            w};
}

// The label of pixel x by the action of its neighbours' classes.
inline int Step(Top2BotRow& r, int x) {
    Top2Bot& s = r.s;
    const unsigned char* classAbove = r.classAbove;
    const unsigned char* classRow = r.classRow;
    const unsigned char* lab = r.lab;
    // Row 0 sees itself as the row above, cleared to no labels.
    auto upLabel = [&](int at) -> int { return r.up == nullptr ? 0 : r.up[at]; };
    s.x = x;
    const int c = classRow[x];
    const int index = classAbove[x - 1] * 64 + classAbove[x] * 16 + classRow[x - 1] * 4 + c;
    const int left = lab[x - 1];
    const int u = upLabel(x);
    switch (r.tab[index]) {
    case 1:
        Die(s.U, u);
        Die(s.L, left);
        return 0;
    case 2:
        return Link(s, left, kNone);
    case 3:
        Link(s, left, u);
        return Link(s, kNone, upLabel(x - 1));
    case 4:
        return Link(s, kNone, u);
    case 5:
        return Link(s, left, u);
    case 6:
        return left == 0 && u == 0 ? 0 : Link(s, left, u);
    case 7: {
        const int m = classRow[x - 2] == c ? lab[x - 2] : kNone;
        const int o = classAbove[x + 1] == c ? upLabel(x + 1) : kNone;
        return Link(s, m, o);
    }
    default:
        return Link(s, kNone, kNone);
    }
}

inline uint64_t Load8(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

void MltP_Top2BotPlain(MltPRun* run, int y, const unsigned char* classAbove, const unsigned char* classRow) {
    Top2BotRow r = StartRow(run, y, classAbove, classRow);
    for (int x = 0; x < r.w; ++x)
        r.lab[x] = static_cast<unsigned char>(Step(r, x));
}

void MltP_Top2Bot(MltPRun* run, int y, const unsigned char* classAbove, const unsigned char* classRow) {
    Top2BotRow r = StartRow(run, y, classAbove, classRow);
    // Classes k whose uniform neighbourhood (all four pixels of class k) takes action 1: where the row
    // above has no labels and the pixel to the left none, such a pixel gets no label and kills nothing.
    // Eight such pixels at a time are skipped with word compares.
    uint64_t uniform[4];
    int uniforms = 0;
    for (int k = 0; k < 4; ++k)
        if (r.tab[k * 85] == 1)
            uniform[uniforms++] = 0x0101010101010101ull * static_cast<uint64_t>(k);
    // A pixel whose neighbourhood is uniform (class a above, class c in the row) and whose action is
    // 1 (cut), 2, 4, 5 or 6 (join the left, the upper or both) leaves the tables where the same call
    // for the next pixel finds its answer without a change: when that pixel has the same classes and
    // the same label above, it takes the label just given (see Link). Runs of such pixels are copied.
    bool repeats[4][4];
    for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c) {
            const int action = r.tab[a * 80 + c * 5];
            repeats[a][c] = action == 1 || action == 2 || action == 4 || action == 5 || action == 6;
        }
    constexpr uint64_t kBytes = 0x0101010101010101ull;
    const unsigned char* up = r.up;
    const int w = r.w;
    unsigned char* lab = r.lab;
    int x = 0;
    while (x < w) {
        if (x + 8 <= w && lab[x - 1] == 0 && (up == nullptr || Load8(up + x) == 0)) {
            const uint64_t row = Load8(classRow + x - 1);
            bool skip = false;
            for (int i = 0; i < uniforms && !skip; ++i)
                skip = row == uniform[i] && Load8(classRow + x) == row && Load8(classAbove + x - 1) == row &&
                       Load8(classAbove + x) == row;
            if (skip) {
                std::memset(lab + x, 0, 8);
                x += 8;
                continue;
            }
        }
        const unsigned char label = static_cast<unsigned char>(Step(r, x));
        lab[x] = label;
        const int a = classAbove[x], c = classRow[x];
        ++x;
        if (!repeats[a][c] || classAbove[x - 2] != a || classRow[x - 2] != c)
            continue;
        const int u = up == nullptr ? 0 : up[x - 1];
        const uint64_t wa = kBytes * static_cast<uint64_t>(a), wc = kBytes * static_cast<uint64_t>(c);
        const uint64_t wu = kBytes * static_cast<uint64_t>(u);
        while (x + 8 <= w && Load8(classAbove + x) == wa && Load8(classRow + x) == wc &&
               (up == nullptr || Load8(up + x) == wu)) {
            std::memset(lab + x, label, 8);
            x += 8;
        }
        while (x < w && classAbove[x] == a && classRow[x] == c && (up == nullptr || up[x] == u))
            lab[x++] = label;
    }
}

namespace {

// One row of the bottom-to-top pass: its labels (turned into blob ids) and enhanced samples.
struct BlobRow {
    unsigned char* lab;
    const unsigned char* e0;
    const unsigned char* e1; // null in grey mode
    const unsigned char* e2;
    int w;
    int y;
};

// Adds pixel x of the row to the record of blob id.
inline void AddPixel(const BlobRow& row, int x, int id, MltPBlob* records, uint32_t (*sums)[3]) {
    MltPBlob& r = records[id];
    if (x < r.left)
        r.left = x;
    if (x > r.right)
        r.right = x;
    if (row.y < r.top)
        r.top = row.y;
    if (row.y > r.bottom)
        r.bottom = row.y;
    r.weight++;
    uint32_t* sum = sums[id];
    sum[0] += row.e0[x];
    if (row.e1 != nullptr) {
        sum[1] += row.e1[x];
        sum[2] += row.e2[x];
    }
    if (r.weight > 16777216) {
        r.weight /= 2;
        for (int k = 0; k < 3; ++k)
            sum[k] /= 2;
    }
}

// Pixel by pixel: the plain version of GatherRun.
void GatherPlain(const BlobRow& row, const unsigned char* map, MltPBlob* records, uint32_t (*sums)[3]) {
    for (int x = 0; x < row.w; ++x) {
        const int id = map[row.lab[x]];
        row.lab[x] = static_cast<unsigned char>(id);
        if (id != 0)
            AddPixel(row, x, id, records, sums);
    }
}

// The same records a run of one label at a time: eight unlabelled pixels (label 0 maps to blob 0)
// are skipped at once, and a run of pixels of one blob adds its box, count and sums in one step
// unless the count could reach the halving limit within the run (then pixel by pixel, as plain).
// Each blob that takes pixels gets its bit in holding (ids 0 .. 255 over four words).
void GatherRun(const BlobRow& row, const unsigned char* map, MltPBlob* records, uint32_t (*sums)[3],
               uint64_t* holding) {
    unsigned char* lab = row.lab;
    const int w = row.w;
    int x = 0;
    while (x < w) {
        if (x + 8 <= w && Load8(lab + x) == 0) {
            x += 8;
            continue;
        }
        const int label = lab[x];
        if (label == 0) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < w && lab[end] == label)
            ++end;
        const int id = map[label];
        std::memset(lab + x, id, static_cast<size_t>(end - x));
        if (id != 0) {
            holding[id >> 6] |= uint64_t{1} << (id & 63);
            MltPBlob& r = records[id];
            const int n = end - x;
            if (r.weight + n > 16777216) {
                for (int i = x; i < end; ++i)
                    AddPixel(row, i, id, records, sums);
            } else {
                if (x < r.left)
                    r.left = x;
                if (end - 1 > r.right)
                    r.right = end - 1;
                if (row.y < r.top)
                    r.top = row.y;
                if (row.y > r.bottom)
                    r.bottom = row.y;
                r.weight += n;
                uint32_t* sum = sums[id];
                uint32_t s0 = 0, s1 = 0, s2 = 0;
                for (int i = x; i < end; ++i)
                    s0 += row.e0[i];
                sum[0] += s0;
                if (row.e1 != nullptr) {
                    for (int i = x; i < end; ++i) {
                        s1 += row.e1[i];
                        s2 += row.e2[i];
                    }
                    sum[1] += s1;
                    sum[2] += s2;
                }
            }
        }
        x = end;
    }
}

} // namespace

namespace {

void Bot2Top(MltPRun* run, bool fast) {
    SState* ctx = run->ctx;
    const int w = run->width, h = run->height;
    const bool gray = run->gray != 0;
    IdStack stack;
    for (int i = 0; i < 256; ++i)
        stack.entries[i] = i;
    stack.count = 256;
    MltPBlob* records = static_cast<MltPBlob*>(SState_Calloc(ctx, 256, sizeof(MltPBlob)));
    uint32_t(*sums)[3] = static_cast<uint32_t(*)[3]>(SState_Calloc(ctx, 256, sizeof(uint32_t[3])));
    for (int k = 0; k < 256; ++k)
        ResetRecord(records[k], k, w, h);
    run->list.capacity = 32000;
    run->list.count = 0;
    run->list.blobs = static_cast<MltPBlob*>(SState_Malloc(ctx, sizeof(MltPBlob) * 32000));
    unsigned char maps[2][256];
    std::memset(maps, 0, sizeof maps);
    uint64_t holding[4] = {}; // blobs whose records hold pixels (fast pass)

    auto popId = [&](int y) {
        const int id = Pop(stack);
        if (id == 0 && run->lastBot2TopNote != y) {
            SState_Info(ctx, "  MltP_Bot2Top: 256 ids per scan   scn:%5d\n", y);
            run->lastBot2TopNote = y;
        }
        return id;
    };

    for (int y = h - 1; y >= 0; --y) {
        unsigned char* map = maps[y & 1];
        const unsigned char* below = maps[(y + 1) & 1];
        if (y == h - 1)
            std::memset(maps[(y + 1) & 1], 0, 256);
        const LinkEntry* t = Table(run, y);
        map[0] = 0;
        bool chain = false;
        for (int i = 1; i < 256; ++i) {
            // Entries past the row's last label are all zero: eight of them (16 bytes) at a time.
            if (fast && (i & 7) == 0 && Load8(&t[i].link) == 0 && Load8(&t[i + 4].link) == 0) {
                std::memset(map + i, 0, 8);
                i += 7;
                continue;
            }
            if (t[i].link == 0)
                map[i] = 0;
            else if (t[i].forward != 0)
                map[i] = below[t[i].forward];
            else if (t[i].link == i)
                map[i] = static_cast<unsigned char>(popId(y));
            else {
                map[i] = 0;
                chain = true;
            }
        }
        if (chain) {
            SState_Info(ctx, "  Bot2Top Scn:%3d has terminal xlist\n", y);
            for (int i = 1; i < 256; ++i) {
                if (t[i].link == 0 || t[i].forward != 0 || map[i] != 0)
                    continue;
                const int id = popId(y);
                int j = i;
                do {
                    map[j] = static_cast<unsigned char>(id);
                    j = t[j].link;
                } while (j != i && j != 0);
            }
        }
        unsigned char* lab = MltP_LabelRow(run, y);
        const unsigned char* e0 = MltP_EnhRow(run, 0, y);
        const unsigned char* e1 = gray ? nullptr : MltP_EnhRow(run, 1, y);
        const unsigned char* e2 = gray ? nullptr : MltP_EnhRow(run, 2, y);
        const BlobRow row{lab, e0, e1, e2, w, y};
        auto emit = [&](int k) {
            Emit(run, records[k], sums[k]);
            ResetRecord(records[k], k, w, h);
            sums[k][0] = sums[k][1] = sums[k][2] = 0;
            Push(run, stack, k);
        };
        if (fast) {
            // Only blobs holding pixels have records to emit; they are visited in the order of their
            // ids, as below.
            GatherRun(row, map, records, sums, holding);
            for (int word = 0; word < 4; ++word) {
                for (uint64_t bits = holding[word]; bits != 0; bits &= bits - 1) {
                    const int k = word * 64 + std::countr_zero(bits);
                    if (records[k].top <= y && y != 0)
                        continue;
                    emit(k);
                    holding[word] &= ~(uint64_t{1} << (k & 63));
                }
            }
        } else {
            GatherPlain(row, map, records, sums);
            for (int k = 1; k < 256; ++k) {
                const MltPBlob& r = records[k];
                if (r.weight == 0 || (r.top <= y && y != 0))
                    continue;
                emit(k);
            }
        }
    }
    SState_Free(ctx, sums);
    SState_Free(ctx, records);
}

} // namespace

void MltP_Bot2Top(MltPRun* run) {
    Bot2Top(run, true);
}

void MltP_Bot2TopPlain(MltPRun* run) {
    Bot2Top(run, false);
}
