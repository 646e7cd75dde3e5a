// The hot stages of the system against their Debian peers, on A4 pages at 300 dpi rendered from installed
// documents, in one process. Every benchmark runs once per round and the rounds alternate ours and the
// peer's, so load from other processes touches both alike; the best round of each is kept and the ratios
// (our time / the peer's) are printed at the end. Not run by CI.
//
//   JPEG encode q75 4:2:0 (RGB in, colour conversion included)   vs TurboJPEG tjCompress2
//   JPEG decode to RGB (colour conversion included)                vs TurboJPEG tjDecompress2
//     both on a scan-like page (the document page skewed, blurred, tinted and noisy: no 8 x 8 block is
//     flat) and on the clean document page (mostly flat blocks, which the codec skips)
//   RGB -> YCbCr and YCbCr -> RGB of a page                        vs TurboJPEG tjEncodeYUV3 / tjDecodeYUV
//   4:4:4 300 -> 100 dpi projection scaling of a colour page             vs memcpy of the page, Pillow
//   reduce(3) MMR encode and decode                                          vs libtiff Group 4
//   segmentation's spatial merge of a page's clusters, and of about four times as many (linear: their ratio)
//   segmentation's clustering of a page's blobs into those clusters, and of four times as many (linear: 4)

#include "bench/stages/PageSources.h"

#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMMRLine.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/MemoryInputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/geometry/RstScalePP.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"
#include "compactpdf/rst/ops/RstBitsToRLE.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/src/MltP.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using stagebench::Page;

namespace {

Page g_colour;                    // RGB
Page g_scan;                      // g_colour made scan-like, RGB
Page g_ycc;                       // the same page in YCbCr, by TurboJPEG
Page g_bilevel;                   // 1 = black
std::vector<uint8_t> g_jpeg;      // our q75 4:2:0 coding of g_colour
std::vector<uint8_t> g_scan_jpeg; // our q75 4:2:0 coding of g_scan
std::vector<uint8_t> g_mmr;       // our MMR coding of g_bilevel
std::vector<uint8_t> g_g4tiff;    // libtiff's one-strip G4 TIFF of g_bilevel

RstHeader header_of(const Page& p, const RstColorType* type) {
    RstHeader h;
    h.width = p.width;
    h.height = p.height;
    h.bits_per_sample = p.samples == 0 ? 1 : 8;
    h.samples_per_pixel = p.samples == 0 ? 1 : p.samples;
    h.coding = RstHeader::CODING_RAW;
    h.color_type = type;
    return h;
}

// Reads every line of a node into out, which the caller sized for every line and one more (the read that
// answers 0), so that the timed loop never allocates; releases the node. Answers the lines read.
int drain(RstRoot* node, std::vector<uint8_t>* out) {
    auto* reader = dynamic_cast<RstRead*>(node);
    if (reader == nullptr) {
        std::fprintf(stderr, "stage refused\n");
        std::exit(1);
    }
    const size_t lineBytes = static_cast<size_t>(reader->line_bytes());
    int lines = 0;
    for (size_t at = 0; at + lineBytes <= out->size(); at += lineBytes) {
        if (reader->read(out->data() + at) <= 0) {
            break;
        }
        ++lines;
    }
    node->release();
    return lines;
}

/// A buffer for drain: lines of lineBytes and one more.
std::vector<uint8_t> page_buffer(size_t lineBytes, int lines) {
    return std::vector<uint8_t>(lineBytes * (static_cast<size_t>(lines) + 1));
}

// --- JPEG ----------------------------------------------------------------------------------------

std::vector<uint8_t> our_jpeg_encode(const Page& rgb) {
    auto* source = new stagebench::PageSource(rgb, header_of(rgb, RstColorType::rgb()));
    auto* ycc = dynamic_cast<RstRead*>(RstTransformColorTo::create(source, RstColorType::ycbcr()));
    MemoryOutputStorage storage(1 << 20);
    RillowStream* stream = rstCreateStreamByRillowOutputStorage(&storage);
    VantleStage* stage = rstCreateJPEGEncodeStage(stream, 1, 0, 1);
    JPEGEncodeStageHeader h{};
    h.width = rgb.width;
    h.height = rgb.height;
    h.pixel_type = (24 << 16) | 0x28;
    h.channel_order = 0x10200;
    h.x_resolution = h.y_resolution = 300;
    h.negated_quality = -75;
    const uint8_t divisors[6] = {1, 2, 2, 1, 2, 2};
    std::memcpy(h.divisors, divisors, 6);
    std::vector<uint8_t> line(static_cast<size_t>(rgb.width) * 3);
    if (stage->callback1(stage, &h) == 1) {
        while (ycc->read(line.data()) > 0) {
            stage->callback2(stage, line.data());
        }
    }
    stage->callback3(stage);
    stream->close(stream);
    ycc->release();
    std::vector<uint8_t> out(static_cast<size_t>(storage.size()));
    MemoryInputStorage in(storage.blocks());
    in.read(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

/// Our decoder stage as a reader node of YCbCr lines.
class DecodeSource : public RstRead {
public:
    explicit DecodeSource(const std::vector<uint8_t>& code)
        : m_storage(code.data(), static_cast<int32_t>(code.size())) {
        m_stream = rstCreateStreamByRillowInputStorage(&m_storage);
        m_stage = rstCreateJPEGDecodeStage(m_stream, 0, 0, nullptr, -1, 0xFFFF, 0, 0, 8,
                                           static_cast<uint32_t>(code.size()), 0, 1, 0);
        m_stage->callback1(m_stage, &m_info);
    }
    ~DecodeSource() override {
        m_stage->callback3(m_stage);
        m_stream->close(m_stream);
    }
    void header(RstHeader& out) override {
        out = RstHeader();
        out.width = m_info.width;
        out.height = m_info.height;
        out.bits_per_sample = 8;
        out.samples_per_pixel = 3;
        out.color_type = RstColorType::ycbcr();
    }
    int read(uint8_t* line) override {
        if (m_lines >= m_info.height || m_stage->callback2(m_stage, line) != 1) {
            return 0;
        }
        ++m_lines;
        return m_info.width * 3;
    }
    void reset() override {}
    int line_bytes() override { return m_info.width * 3; }

private:
    ByteArrayInputStorage m_storage;
    RillowStream* m_stream = nullptr;
    VantleStage* m_stage = nullptr;
    VantleImageInfo m_info{};
    int m_lines = 0;
};

void our_jpeg_encode_page(benchmark::State& state, const Page& page) {
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = our_jpeg_encode(page).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void turbo_jpeg_encode_page(benchmark::State& state, const Page& page) {
    tjhandle tj = tjInitCompress();
    std::vector<uint8_t> buf(tjBufSize(page.width, page.height, TJSAMP_420));
    unsigned long size = 0;
    for (auto _ : state) {
        unsigned char* out = buf.data();
        size = buf.size();
        tjCompress2(tj, page.bytes.data(), page.width, 0, page.height, TJPF_RGB, &out, &size, TJSAMP_420, 75,
                    TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
    tjDestroy(tj);
}

void our_jpeg_decode_page(benchmark::State& state, const Page& page, const std::vector<uint8_t>& code) {
    std::vector<uint8_t> out = page_buffer(page.line_bytes(), page.height);
    for (auto _ : state) {
        auto* source = new DecodeSource(code);
        benchmark::DoNotOptimize(drain(RstTransformColorTo::create(source, RstColorType::rgb()), &out));
    }
}

void turbo_jpeg_decode_page(benchmark::State& state, const Page& page, const std::vector<uint8_t>& code) {
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> out(page.bytes.size());
    for (auto _ : state) {
        tjDecompress2(tj, code.data(), code.size(), out.data(), page.width, 0, page.height, TJPF_RGB, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
}

void BM_OurJpegEncodeScanLike(benchmark::State& state) {
    our_jpeg_encode_page(state, g_scan);
}
void BM_TurboJpegEncodeScanLike(benchmark::State& state) {
    turbo_jpeg_encode_page(state, g_scan);
}
void BM_OurJpegDecodeScanLike(benchmark::State& state) {
    our_jpeg_decode_page(state, g_scan, g_scan_jpeg);
}
void BM_TurboJpegDecodeScanLike(benchmark::State& state) {
    turbo_jpeg_decode_page(state, g_scan, g_scan_jpeg);
}
void BM_OurJpegEncodeFlat(benchmark::State& state) {
    our_jpeg_encode_page(state, g_colour);
}
void BM_TurboJpegEncodeFlat(benchmark::State& state) {
    turbo_jpeg_encode_page(state, g_colour);
}
void BM_OurJpegDecodeFlat(benchmark::State& state) {
    our_jpeg_decode_page(state, g_colour, g_jpeg);
}
void BM_TurboJpegDecodeFlat(benchmark::State& state) {
    turbo_jpeg_decode_page(state, g_colour, g_jpeg);
}

// --- colour conversion ---------------------------------------------------------------------------

void BM_OurRgbToYcc(benchmark::State& state) {
    std::vector<uint8_t> out = page_buffer(g_colour.line_bytes(), g_colour.height);
    for (auto _ : state) {
        auto* source = new stagebench::PageSource(g_colour, header_of(g_colour, RstColorType::rgb()));
        benchmark::DoNotOptimize(drain(RstTransformColorTo::create(source, RstColorType::ycbcr()), &out));
    }
}

void BM_TurboRgbToYcc(benchmark::State& state) {
    tjhandle tj = tjInitCompress();
    std::vector<uint8_t> out(g_colour.bytes.size());
    for (auto _ : state) {
        tjEncodeYUV3(tj, g_colour.bytes.data(), g_colour.width, 0, g_colour.height, TJPF_RGB, out.data(), 1,
                     TJSAMP_444, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
}

void BM_OurYccToRgb(benchmark::State& state) {
    std::vector<uint8_t> out = page_buffer(g_colour.line_bytes(), g_colour.height);
    for (auto _ : state) {
        auto* source = new stagebench::PageSource(g_ycc, header_of(g_ycc, RstColorType::ycbcr()));
        benchmark::DoNotOptimize(drain(RstTransformColorTo::create(source, RstColorType::rgb()), &out));
    }
}

void BM_TurboYccToRgb(benchmark::State& state) {
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> planes(g_colour.bytes.size());
    {
        tjhandle c = tjInitCompress();
        tjEncodeYUV3(c, g_colour.bytes.data(), g_colour.width, 0, g_colour.height, TJPF_RGB, planes.data(), 1,
                     TJSAMP_444, 0);
        tjDestroy(c);
    }
    std::vector<uint8_t> out(g_colour.bytes.size());
    for (auto _ : state) {
        tjDecodeYUV(tj, planes.data(), 1, TJSAMP_444, out.data(), g_colour.width, 0, g_colour.height,
                    TJPF_RGB, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
}

// --- scaling -------------------------------------------------------------------------------------

constexpr int kReducedWidth = (stagebench::kA4Width + 2) / 3; // Pillow's reduce(3) size
constexpr int kReducedHeight = (stagebench::kA4Height + 2) / 3;

void BM_OurScale300To100(benchmark::State& state) {
    std::vector<uint8_t> out = page_buffer(static_cast<size_t>(kReducedWidth) * 3, kReducedHeight);
    for (auto _ : state) {
        auto* source = new stagebench::PageSource(g_colour, header_of(g_colour, RstColorType::rgb()));
        benchmark::DoNotOptimize(drain(RstScalePP::create(source, kReducedWidth, kReducedHeight), &out));
    }
}

void BM_PageMemcpy(benchmark::State& state) {
    std::vector<uint8_t> out(g_colour.bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), g_colour.bytes.data(), out.size());
        benchmark::ClobberMemory();
    }
}

// --- MMR -----------------------------------------------------------------------------------------

class PageMMR : public RstEncodeMMRLine {
public:
    explicit PageMMR(const Page& page)
        : RstEncodeMMRLine(page.width, page.height, RstMMROption(true, false, false)), m_page(page),
          m_converter(page.width) {}
    int32_t read_runs(void* runs) override { return m_converter.convert(m_page.row(m_next++), runs); }

private:
    const Page& m_page;
    RstBitsToRLE m_converter;
    int m_next = 0;
};

std::vector<uint8_t> our_mmr_encode(const Page& page) {
    PageMMR encoder(page);
    encoder.init();
    std::vector<uint8_t> out;
    std::vector<uint8_t> line(static_cast<size_t>(encoder.capacity));
    while (!encoder.is_done()) {
        const int32_t n = encoder.encode_line(line.data());
        out.insert(out.end(), line.begin(), line.begin() + n);
    }
    return out;
}

void BM_OurMmrEncode(benchmark::State& state) {
    PageMMR probe(g_bilevel);
    probe.init();
    std::vector<uint8_t> out(static_cast<size_t>(probe.capacity));
    for (auto _ : state) {
        PageMMR encoder(g_bilevel);
        encoder.init();
        size_t bytes = 0;
        while (!encoder.is_done()) {
            bytes += static_cast<size_t>(encoder.encode_line(out.data()));
        }
        benchmark::DoNotOptimize(bytes);
    }
}

struct MemoryFile {
    std::vector<uint8_t> data;
    toff_t pos = 0;
};
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    const tmsize_t avail =
        std::max<tmsize_t>(0, static_cast<tmsize_t>(f->data.size()) - static_cast<tmsize_t>(f->pos));
    n = std::min(n, avail);
    std::memcpy(buf, f->data.data() + f->pos, static_cast<size_t>(n));
    f->pos += static_cast<toff_t>(n);
    return n;
}
tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->pos + static_cast<toff_t>(n) > f->data.size()) {
        f->data.resize(static_cast<size_t>(f->pos) + static_cast<size_t>(n));
    }
    std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(n));
    f->pos += static_cast<toff_t>(n);
    return n;
}
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    f->pos = whence == SEEK_SET ? off : (whence == SEEK_CUR ? f->pos + off : f->data.size() + off);
    return f->pos;
}
int mem_close(thandle_t) {
    return 0;
}
toff_t mem_size(thandle_t h) {
    return static_cast<MemoryFile*>(h)->data.size();
}
int mem_map(thandle_t, void**, toff_t*) {
    return 0;
}
void mem_unmap(thandle_t, void*, toff_t) {}

std::vector<uint8_t> libtiff_g4(const Page& page) {
    MemoryFile file;
    file.data.reserve(1 << 20);
    TIFF* tif = TIFFClientOpen("bench", "w", &file, mem_read, mem_write, mem_seek, mem_close, mem_size,
                               mem_map, mem_unmap);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
    std::vector<uint8_t> copy = page.bytes; // libtiff may scribble on the buffer it encodes
    TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size()));
    TIFFClose(tif);
    return file.data;
}

void BM_LibtiffG4Encode(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(libtiff_g4(g_bilevel).size());
    }
}

void BM_OurMmrDecode(benchmark::State& state) {
    std::vector<uint8_t> out = page_buffer(g_bilevel.line_bytes(), g_bilevel.height);
    RstHeader h = header_of(g_bilevel, RstColorType::gray_reverse());
    h.coding = RstHeader::CODING_MMR;
    for (auto _ : state) {
        auto* source = new stagebench::CodeSource(g_mmr, h);
        benchmark::DoNotOptimize(drain(RstDecodeRLE::create(RstDecodeMMR::create(source, nullptr)), &out));
    }
}

void BM_LibtiffG4Decode(benchmark::State& state) {
    std::vector<uint8_t> out(g_bilevel.bytes.size());
    for (auto _ : state) {
        MemoryFile file;
        file.data = g_g4tiff;
        TIFF* tif = TIFFClientOpen("bench", "r", &file, mem_read, mem_write, mem_seek, mem_close, mem_size,
                                   mem_map, mem_unmap);
        TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size()));
        TIFFClose(tif);
        benchmark::DoNotOptimize(out.data());
    }
}

// --- segmentation ----------------------------------------------------------------------------------

// Glyphs over an A4 page in a few close shades, in reading order: the spatial merge's input at the density
// of a text page, or at `finer` times smaller glyphs, pitch and line spacing, which gives finer * finer
// times the clusters on the same page.
struct ClusterPlace {
    int left, top, side, shade;
};

std::vector<ClusterPlace> cluster_places(int finer) {
    std::mt19937 rng(5);
    std::vector<ClusterPlace> places;
    const int columns = 100 * finer, rows = 60 * finer;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            places.push_back({(col * 24 + static_cast<int>(rng() % 8)) / finer,
                              (row * 58 + static_cast<int>(rng() % 8)) / finer,
                              (12 + static_cast<int>(rng() % 20)) / finer, static_cast<int>(rng() % 3)});
        }
    }
    return places;
}

// The clusters come from the segmentation's own clustering of the page's blobs, as in a real run: their
// records are allocated in reading order among other blocks of the run, and their list is in the
// clustering's order (by colour, then bin by bin), not in the order of their addresses. The context lives
// across the iterations like the service's, so its blocks are reused as they are from page to page.
size_t g_mergeClusters[3]; // the clusters the spatial merge took, by `finer`

enum class SegmentationStage { Clustering, SpatialMerge };

// Times one stage: the clustering of the page's blobs into the spatial merge's list, or that merge.
void BM_Segmentation(benchmark::State& state, int finer, SegmentationStage timed) {
    const std::vector<ClusterPlace> places = cluster_places(finer);
    SState* ctx = SState_Create(static_cast<int>(sizeof(SState)), nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    ctx->params.ClusterBinSizeLg = 8;
    ctx->params.NbrDistFac = 0.0; // the clusters are the glyphs themselves and their overlapping neighbours
    ctx->params.NbrMaxContext = 300;
    std::vector<MltPBlob> blobs(places.size());
    size_t clusters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < places.size(); ++i) {
            const ClusterPlace& k = places[i];
            MltPBlob& b = blobs[i];
            b = MltPBlob{};
            b.left = k.left;
            b.right = k.left + k.side;
            b.top = k.top;
            b.bottom = k.top + k.side;
            b.colour[0] = 40 + 60 * k.shade;
            b.colour[1] = 128 - 10 * k.shade;
            b.colour[2] = 128 + 10 * k.shade;
            b.weight = k.side * 4;
            b.id = static_cast<int>(i % 250) + 1;
        }
        std::stable_sort(blobs.begin(), blobs.end(), [](const MltPBlob& a, const MltPBlob& b) {
            return a.top != b.top ? a.top < b.top : a.left < b.left;
        });
        MltPRun run{};
        run.ctx = ctx;
        run.params = &ctx->params;
        run.width = stagebench::kA4Width;
        run.height = stagebench::kA4Height;
        run.mergeDistance = 60;
        run.list.blobs = blobs.data();
        run.list.count = static_cast<int>(blobs.size());
        if (timed == SegmentationStage::Clustering) {
            state.ResumeTiming();
        }
        MltPBlob* head = MltP_BuildClusters(&run);
        if (timed == SegmentationStage::Clustering) {
            state.PauseTiming();
        }
        clusters = 0;
        for (const MltPBlob* c = head; c != nullptr; c = c->next) {
            ++clusters;
        }
        if (timed == SegmentationStage::SpatialMerge) {
            state.ResumeTiming();
        }
        MltP_MergeSpacial(&run, head);
        if (timed == SegmentationStage::SpatialMerge) {
            state.PauseTiming();
        }
        while (head != nullptr) {
            MltPBlob* next = head->next;
            SState_Free(ctx, head);
            head = next;
        }
        state.ResumeTiming();
    }
    state.counters["clusters"] = static_cast<double>(clusters);
    g_mergeClusters[finer] = clusters;
    SState_Destroy(ctx);
}

void BM_SpatialMergeTextPage(benchmark::State& state) {
    BM_Segmentation(state, 1, SegmentationStage::SpatialMerge);
}

void BM_SpatialMergeFourTimesDenser(benchmark::State& state) {
    BM_Segmentation(state, 2, SegmentationStage::SpatialMerge);
}

void BM_ClusteringTextPage(benchmark::State& state) {
    BM_Segmentation(state, 1, SegmentationStage::Clustering);
}

void BM_ClusteringFourTimesDenser(benchmark::State& state) {
    BM_Segmentation(state, 2, SegmentationStage::Clustering);
}

// --- Pillow --------------------------------------------------------------------------------------

/// Seconds per reduce(3) of the page by Pillow (best of its repetitions), or a negative value.
double pillow_reduce_seconds(const std::string& ppm) {
    const std::string cmd =
        "/usr/bin/python3 " SD_BENCH_DIR "/stages/pillow_reduce.py '" + ppm + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    double seconds = -1;
    if (p != nullptr) {
        if (std::fscanf(p, "%lf", &seconds) != 1) {
            seconds = -1;
        }
        pclose(p);
    }
    return seconds;
}

// Keeps the best CPU time of each benchmark over the rounds.
class BestReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const double t = run.GetAdjustedCPUTime(); // CPU time: the machine is shared
            const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            auto it = best.find(name);
            if (it == best.end() || t < it->second) {
                best[name] = t;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_colour = stagebench::render_document_page(true);
    g_bilevel = stagebench::render_document_page(false);
    if (g_colour.bytes.empty() || g_bilevel.bytes.empty()) {
        std::fprintf(stderr, "could not render a document page with Ghostscript\n");
        return 1;
    }
    g_ycc = g_colour;
    {
        tjhandle c = tjInitCompress();
        std::vector<uint8_t> planes(g_colour.bytes.size());
        tjEncodeYUV3(c, g_colour.bytes.data(), g_colour.width, 0, g_colour.height, TJPF_RGB, planes.data(), 1,
                     TJSAMP_444, 0);
        tjDestroy(c);
        const size_t n = static_cast<size_t>(g_colour.width) * g_colour.height;
        for (size_t i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                g_ycc.bytes[3 * i + k] = planes[k * n + i];
            }
        }
    }
    g_jpeg = our_jpeg_encode(g_colour);
    g_scan = stagebench::make_scan_like(g_colour, 0.35, 2.5);
    g_scan_jpeg = our_jpeg_encode(g_scan);
    // A checksum of our codings, to see at a glance that a change to the codec kept every byte.
    const auto fnv1a = [](const std::vector<uint8_t>& bytes) {
        uint64_t h = 14695981039346656037ull;
        for (uint8_t b : bytes) {
            h = (h ^ b) * 1099511628211ull;
        }
        return static_cast<unsigned long long>(h);
    };
    std::printf("our q75 4:2:0 codings: scan-like page %zu bytes, FNV-1a %016llx; document page %zu bytes, "
                "FNV-1a %016llx\n",
                g_scan_jpeg.size(), fnv1a(g_scan_jpeg), g_jpeg.size(), fnv1a(g_jpeg));
    {
        // And of our decodings of them (YCbCr lines as the decoder delivers them).
        std::vector<uint8_t> scanLines = page_buffer(g_scan.line_bytes(), g_scan.height);
        std::vector<uint8_t> pageLines = page_buffer(g_colour.line_bytes(), g_colour.height);
        drain(new DecodeSource(g_scan_jpeg), &scanLines);
        drain(new DecodeSource(g_jpeg), &pageLines);
        std::printf("our decodings: scan-like page FNV-1a %016llx; document page FNV-1a %016llx\n",
                    fnv1a(scanLines), fnv1a(pageLines));
    }
    std::printf("flat 8 x 8 blocks: scan-like page %ld, document page %ld, of %ld\n",
                stagebench::count_flat_blocks(g_scan), stagebench::count_flat_blocks(g_colour),
                static_cast<long>(g_colour.width / 8) * (g_colour.height / 8));
    g_mmr = our_mmr_encode(g_bilevel);
    g_g4tiff = libtiff_g4(g_bilevel);
    const std::string ppm = "/tmp/stagebench_page_" + std::to_string(getpid()) + ".ppm";
    stagebench::write_ppm(g_colour, ppm);

    const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
        {"OurJpegEncodeScanLike", BM_OurJpegEncodeScanLike},
        {"TurboJpegEncodeScanLike", BM_TurboJpegEncodeScanLike},
        {"OurJpegDecodeScanLike", BM_OurJpegDecodeScanLike},
        {"TurboJpegDecodeScanLike", BM_TurboJpegDecodeScanLike},
        {"OurJpegEncodeFlat", BM_OurJpegEncodeFlat},
        {"TurboJpegEncodeFlat", BM_TurboJpegEncodeFlat},
        {"OurJpegDecodeFlat", BM_OurJpegDecodeFlat},
        {"TurboJpegDecodeFlat", BM_TurboJpegDecodeFlat},
        {"OurRgbToYcc", BM_OurRgbToYcc},
        {"TurboRgbToYcc", BM_TurboRgbToYcc},
        {"OurYccToRgb", BM_OurYccToRgb},
        {"TurboYccToRgb", BM_TurboYccToRgb},
        {"OurScale300To100", BM_OurScale300To100},
        {"PageMemcpy", BM_PageMemcpy},
        {"OurMmrEncode", BM_OurMmrEncode},
        {"LibtiffG4Encode", BM_LibtiffG4Encode},
        {"OurMmrDecode", BM_OurMmrDecode},
        {"LibtiffG4Decode", BM_LibtiffG4Decode},
        {"SpatialMergeTextPage", BM_SpatialMergeTextPage},
        {"SpatialMergeFourTimesDenser", BM_SpatialMergeFourTimesDenser},
        {"ClusteringTextPage", BM_ClusteringTextPage},
        {"ClusteringFourTimesDenser", BM_ClusteringFourTimesDenser},
    };
    for (const auto& b : benches) {
        benchmark::RegisterBenchmark(b.first, b.second)->Unit(benchmark::kMillisecond)->MinTime(0.3);
    }
    BestReporter reporter;
    double pillow = -1;
    const int rounds = 3;
    for (int r = 0; r < rounds; ++r) {
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Pillow only beside our scaling (a --benchmark_filter may leave it out).
        const double p = reporter.best.count("OurScale300To100") != 0 ? pillow_reduce_seconds(ppm) : -1;
        if (p > 0 && (pillow < 0 || p < pillow)) {
            pillow = p;
        }
    }
    std::remove(ppm.c_str());

    // A row is printed only when both of its benchmarks ran: a --benchmark_filter leaves the others out.
    auto ran = [&](const char* name) { return reporter.best.count(name) != 0; };
    auto row = [&](const char* label, const char* ours, const char* theirs) {
        if (ran(ours) && ran(theirs) && reporter.best[theirs] > 0) {
            std::printf("%-48s %6.2f\n", label, reporter.best[ours] / reporter.best[theirs]);
        }
    };
    std::printf("\nA4 300 dpi page, best of %d interleaved rounds; ratio = our time / peer time\n", rounds);
    row("JPEG encode q75 4:2:0 vs TurboJPEG, scan-like", "OurJpegEncodeScanLike", "TurboJpegEncodeScanLike");
    row("JPEG decode vs TurboJPEG, scan-like", "OurJpegDecodeScanLike", "TurboJpegDecodeScanLike");
    row("JPEG encode q75 4:2:0 vs TurboJPEG, flat", "OurJpegEncodeFlat", "TurboJpegEncodeFlat");
    row("JPEG decode vs TurboJPEG, flat", "OurJpegDecodeFlat", "TurboJpegDecodeFlat");
    row("RGB -> YCbCr vs TurboJPEG", "OurRgbToYcc", "TurboRgbToYcc");
    row("YCbCr -> RGB vs TurboJPEG", "OurYccToRgb", "TurboYccToRgb");
    row("300 -> 100 dpi scaling, in page copies", "OurScale300To100", "PageMemcpy");
    if (ran("OurScale300To100")) {
        if (pillow > 0) {
            std::printf("%-48s %6.2f\n", "300 -> 100 dpi scaling vs Pillow reduce(3)",
                        reporter.best["OurScale300To100"] * 1e-3 / pillow);
        } else {
            std::printf("%-48s    n/a (python3-pil missing)\n", "300 -> 100 dpi scaling vs Pillow reduce(3)");
        }
    }
    row("MMR encode vs libtiff G4", "OurMmrEncode", "LibtiffG4Encode");
    row("MMR decode vs libtiff G4", "OurMmrDecode", "LibtiffG4Decode");
    if (g_mergeClusters[1] > 0) {
        char label[64];
        std::snprintf(label, sizeof label, "spatial merge, %4.2fx the clusters: time x",
                      static_cast<double>(g_mergeClusters[2]) / g_mergeClusters[1]);
        row(label, "SpatialMergeFourTimesDenser", "SpatialMergeTextPage");
    }
    row("clustering, 4x the blobs: time x", "ClusteringFourTimesDenser", "ClusteringTextPage");
    if (ran("ClusteringTextPage") && ran("SpatialMergeTextPage") && ran("ClusteringFourTimesDenser") &&
        ran("SpatialMergeFourTimesDenser")) {
        const double page = reporter.best["ClusteringTextPage"] + reporter.best["SpatialMergeTextPage"];
        const double denser =
            reporter.best["ClusteringFourTimesDenser"] + reporter.best["SpatialMergeFourTimesDenser"];
        std::printf("%-48s %6.2f\n", "clustering + spatial merge, 4x the blobs: time x", denser / page);
    }
    benchmark::Shutdown();
    return 0;
}
