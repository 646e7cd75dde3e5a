// Our MMR encoder against libtiff's Group 4 encoder on the same A4 page at 300 dpi (2480 x 3508,
// text-like strokes), in one run; prints the time ratio. Not run by CI.

#include "compactpdf/rst/bilevel/RstEncodeMMRLine.h"
#include "compactpdf/rst/ops/RstBitsToRLE.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Times two encoders on one shared page and prints the ratio of their times. The page is built on
// the first call here, and both benchmarks fetch it before their loops, so building it is not
// timed. Our encoder pulls rows one by one through a subclass, while libtiff takes the page as one
// strip and writes to memory through callbacks. A reporter stores the times by benchmark name, and
// main looks both up after the runs.
const rsttest::BilevelPage& a4_page() {
    static const rsttest::BilevelPage page = rsttest::make_page(rsttest::PageKind::Text, 2480, 3508, 0, 42);
    return page;
}

class PageMMR : public RstEncodeMMRLine {
public:
    explicit PageMMR(const rsttest::BilevelPage& page)
        : RstEncodeMMRLine(page.width, page.height, RstMMROption(true, false, false)), m_page(page),
          m_converter(page.width) {}
    // Each call moves on to the next row with no check against the height and no rewind, so one
    // object serves one pass over the page.
    int32_t read_runs(void* runs) override { return m_converter.convert(m_page.row(m_next++), runs); }

private:
    const rsttest::BilevelPage& m_page;
    RstBitsToRLE m_converter;
    int m_next = 0;
};

void BM_OurMMR(benchmark::State& state) {
    const rsttest::BilevelPage& page = a4_page();
    std::vector<uint8_t> out;
    size_t bytes = 0;
    for (auto _ : state) {
        PageMMR encoder(page);
        encoder.init();
        out.resize(static_cast<size_t>(encoder.capacity));
        bytes = 0;
        while (!encoder.is_done()) {
            // Each line gets the same start of out, so the codes are not kept; just their byte
            // counts add up.
            bytes += static_cast<size_t>(encoder.encode_line(out.data()));
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["code_bytes"] = static_cast<double>(bytes);
}

// A growable in-memory file for libtiff, so that the comparison times coding, not disk writes.
struct MemoryFile {
    std::vector<uint8_t> data;
    toff_t pos = 0;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    // A seek may leave pos past the end, which the clamp turns into a read of 0 bytes. With 100
    // bytes and pos 90, a request for 20 gives 10.
    const tmsize_t avail =
        std::max<tmsize_t>(0, static_cast<tmsize_t>(f->data.size()) - static_cast<tmsize_t>(f->pos));
    n = std::min(n, avail);
    std::memcpy(buf, f->data.data() + f->pos, static_cast<size_t>(n));
    f->pos += static_cast<toff_t>(n);
    return n;
}
tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    // Writes may land inside existing data, so the vector grows only when the end moves: with 100
    // bytes, pos 96 and n 10 make it 106, pos 4 and n 4 leave it at 100.
    if (f->pos + static_cast<toff_t>(n) > f->data.size()) {
        f->data.resize(static_cast<size_t>(f->pos) + static_cast<size_t>(n));
    }
    std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(n));
    f->pos += static_cast<toff_t>(n);
    return n;
}
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    if (whence == SEEK_SET) {
        f->pos = off;
    } else if (whence == SEEK_CUR) {
        // toff_t is unsigned, so a backward step arrives as a huge value and the sum wraps to the
        // earlier position.
        f->pos += off;
    } else {
        f->pos = f->data.size() + off;
    }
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

void BM_LibtiffG4(benchmark::State& state) {
    const rsttest::BilevelPage& page = a4_page();
    std::vector<uint8_t> copy;
    size_t bytes = 0;
    for (auto _ : state) {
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
        // One strip holds all the rows, so the single write of strip 0 covers the page.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
        copy = page.bits; // libtiff may scribble on the buffer it encodes
        TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size()));
        TIFFClose(tif);
        // Read after TIFFClose, which still writes the pending directory to the memory file.
        bytes = file.data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_OurMMR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffG4)->Unit(benchmark::kMillisecond);

// Keeps the mean time of each benchmark so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys must equal the registered names. A benchmark filtered out on the command line, or
    // renamed by an option such as Iterations (BM_OurMMR/iterations:3), is not found and no ratio
    // is printed.
    const auto ours = reporter.times.find("BM_OurMMR");
    const auto theirs = reporter.times.find("BM_LibtiffG4");
    if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0) {
        std::printf("MMR A4 300 dpi: ours / libtiff time ratio = %.3f\n", ours->second / theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
