// The JPEG library's streams and bands: every stream kind, windows and temporary files, band
// layouts, transfers kept inside the caller's buffer, and dumps of buffers, bands and codecs.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/ComMem.h"
#include "tests/scandesk/codecs/jpeg/JpegLibTestSupport.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace {

using namespace jpeg_test;

// ---- streams and bands ---------------------------------------------------------------------

TEST(JpegLibTest, MemoryStreamsAndBands) {
    // Declared first, so it is destroyed last, after the other locals of the test. The library is
    // shut down even when a failed ASSERT leaves the test early.
    Started started;
    Bytes memory(10, 0);
    JpegStream* s = JpegLib_CreateMemoryStream(memory.data(), 10);
    // Ten bytes have the positions 0 to 9. The length itself is not a valid target, so a seek to
    // 10 fails and a seek to 9 succeeds.
    EXPECT_EQ(JpegLib_StreamSeek(s, 10, 0), -1);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrSeek);
    EXPECT_EQ(JpegLib_StreamSeek(s, 9, 0), 0);
    // One byte is left at position 9. Writing it returns the byte itself, and the next write finds
    // the end and returns -1 instead of running past the array.
    EXPECT_EQ(JpegLib_StreamPutc(s, 7), 7);
    EXPECT_EQ(JpegLib_StreamPutc(s, 8), -1);
    JpegLib_StreamSeek(s, 2, 0);
    uint8_t* p = nullptr;
    EXPECT_EQ(JpegLib_StreamRead(s, &p, 100), 8) << "clipped to the bytes left";
    EXPECT_EQ(p, memory.data() + 2) << "a null buffer gets a pointer into the memory";
    // Narrowing drops bytes from the front. Eleven is more than the 10 there are and is refused.
    // Four leaves 10 - 4 = 6 bytes and makes the old byte 4 the new position 0, which is why the
    // 16-bit value below lands in memory[4] and memory[5], high byte first.
    EXPECT_EQ(JpegLib_StreamNarrow(s, 11), -1);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrNarrow);
    EXPECT_EQ(JpegLib_StreamNarrow(s, 4), 0);
    EXPECT_EQ(JpegLib_StreamSize(s), 6);
    EXPECT_EQ(JpegLib_StreamTell(s), 0);
    JpegLib_StreamSeek(s, 0, 0);
    JpegLib_WriteU16(s, 0x1234);
    EXPECT_EQ(memory[4], 0x12);
    EXPECT_EQ(memory[5], 0x34);
    JpegLib_DestroyStream(s);

    // Ten bytes do not fit the 4 the stream starts with, so it has to grow while they are written.
    // `begin` is read after the last write, and the contents show that growing kept the earlier
    // bytes.
    JpegStream* g = JpegLib_CreateGrowableStream(4, 3);
    for (int i = 0; i < 10; ++i)
        JpegLib_StreamPutc(g, i);
    EXPECT_EQ(JpegLib_StreamSize(g), 10);
    EXPECT_EQ(Bytes(g->begin, g->begin + 10), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    JpegLib_DestroyStream(g);

    // A Pixel band 10 wide read into a 16 x 8 buffer: valid 10 x 3, edges repeated.
    Bytes pixels(30);
    // Each sample equals its offset, so row r of the 10-wide image runs from 10r to 10r + 9 and a
    // wrong offset shows up as a wrong value.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    JpegStream* rows = JpegLib_CreateMemoryStream(pixels.data(), 30);
    JpegBand* band = JpegLib_CreateBand(kJpegBandPixel);
    const JpegStreamList list{1, {rows}};
    JpegLib_SetBandStreams(band, &list);
    JpegLib_SetBandSize(band, {10, 3});
    JpegLib_SetBandComponents(band, 1);
    EXPECT_EQ(band->cls->Validate(band, 1), 1);
    EXPECT_EQ(band->region.width, 10) << "an empty region becomes the image";
    JpegBlockBuffer* buf = JpegLib_CreateBlockBuffer(1, {16, 8});
    ASSERT_EQ(band->cls->ReadBlockRows(band, buf), 1);
    EXPECT_EQ(buf->validWidth, 10);
    EXPECT_EQ(buf->validHeight, 3);
    JpegLib_FillBlockEdges(buf);
    // Column 15 repeats the last valid sample of row 0, which is 9. Rows 3 to 7 repeat row 2, so
    // row 7 starts with 20 and ends with 29.
    EXPECT_EQ(buf->planes[0][15], 9);
    EXPECT_EQ(buf->planes[0][7 * 16 + 15], 29);
    EXPECT_EQ(buf->planes[0][7 * 16 + 0], 20);
    JpegLib_DestroyBlockBuffer(buf);
    JpegLib_SetBandSize(band, {16, 4});
    // The region starts at column 8 and is 10 wide, so it would end at 18 in an image 16 wide.
    // Validate refuses it instead of clipping it.
    JpegLib_SetBandRect(band, {8, 0, 10, 4});
    EXPECT_EQ(band->cls->Validate(band, 1), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrRegion);
    // The band does not own the stream set on it, so the test destroys both, the band first.
    JpegLib_DestroyBand(band);
    JpegLib_DestroyStream(rows);
}

// setLength of each kind: fixed memory rewinds; growable memory grows to exactly the length asked
// and rewinds, or keeps its place when it is long enough; a file grows to the length with its
// bytes kept and goes back to its origin; a window passes the call to its underlying stream.
TEST(JpegLibTest, SetLengthOfEveryStreamKind) {
    Started started;
    Bytes memory(10, 7);
    JpegStream* fixed = JpegLib_CreateMemoryStream(memory.data(), 10);
    JpegStream* growable = JpegLib_CreateGrowableStream(4, 100);
    const std::string path = TempPath("set_length.raw");
    JpegStream* file = JpegLib_OpenFileStream(path.c_str(), kJpegModeReadWrite);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(JpegLib_StreamWrite(file, "\x01\x02\x03", 3), 3);
    JpegStream* underlying = JpegLib_CreateGrowableStream(8, 100);
    // The window works in this caller-owned array of 4 bytes, which must live as long as the
    // window does.
    uint8_t windowBuffer[4];
    JpegStream* window = JpegLib_CreateWindowStream(underlying, windowBuffer, 4, 0);
    struct Case {
        const char* reason;
        JpegStream* stream;
        int32_t position, length;
        int32_t tell, size; // after the call
    };
    // The order of the rows matters. The third relies on the second having grown the same stream
    // to 10 bytes: 5 fits, so position 3 is kept. Size 0 for growable memory shows that size
    // counts the bytes written, not the capacity. The window has nothing loaded, so its position
    // is -1.
    const Case cases[] = {
        {"fixed memory rewinds", fixed, 6, 20, 0, 10},
        {"growable memory grows to exactly 10", growable, 3, 10, 0, 0},
        {"growable memory long enough keeps its place", growable, 3, 5, 3, 0},
        {"a file grows to 9 bytes", file, 2, 9, 0, 9},
        {"a window grows its underlying stream", window, 0, 12, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A window accepts positions inside its loaded part, and this one has none loaded, so it
        // is not moved beforehand.
        if (c.stream != window) {
            ASSERT_EQ(JpegLib_StreamSeek(c.stream, c.position, 0), 0);
        }
        EXPECT_EQ(JpegLib_StreamSetLength(c.stream, c.length), 0);
        EXPECT_EQ(JpegLib_StreamTell(c.stream), c.tell);
        EXPECT_EQ(JpegLib_StreamSize(c.stream), c.size);
    }
    // The capacity is still 10 after the later request for 5, so asking for less does not shrink
    // the memory. The 12 below is exact too, although that stream was created with a step of 100.
    EXPECT_EQ(growable->capacity, 10);
    EXPECT_EQ(underlying->capacity, 12);
    // The stream is destroyed before the file is read back, so that its bytes are on disk. Three
    // were written and six zeros fill the file up to 9.
    JpegLib_DestroyStream(file);
    EXPECT_EQ(ReadFile(path), (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0}));
    std::remove(path.c_str());
    // The window comes before its underlying stream in this list because it refers to it.
    for (JpegStream* s : {fixed, growable, window, underlying})
        JpegLib_DestroyStream(s);
}

// Temporary streams, second streams over the same data, windows and the counted copy.
TEST(JpegLibTest, WindowTemporaryAndSecondStreams) {
    Started started;
    // Two temporary streams are two files in the system's temporary folder, named after the template,
    // gone when destroyed.
    const std::string folder = TempPath("temporary_streams");
    // A private, empty folder makes leftovers visible: rmdir at the end succeeds only if both
    // temporary files are gone.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    const char* before = std::getenv("TMPDIR");
    // The text is copied because setenv may invalidate the pointer getenv returned. Afterwards
    // `before` is only compared with null, to tell an unset variable from an empty one.
    const std::string saved = before != nullptr ? before : "";
    setenv("TMPDIR", folder.c_str(), 1);
    JpegStream* t1 = JpegLib_CreateTempStream();
    JpegStream* t2 = JpegLib_CreateTempStream();
    // The variable is restored before the first ASSERT on the streams, since an early return would
    // otherwise leave later tests with the private folder as TMPDIR.
    if (before != nullptr)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    // The names are copied now because they are needed after the streams that hold them have been
    // destroyed.
    const std::string name1 = t1->fileName, name2 = t2->fileName;
    // rfind with position 0 can match at the start only, so this is a test for the prefix.
    EXPECT_EQ(name1.rfind(folder + "/jtemp", 0), 0u) << name1;
    EXPECT_NE(name1, name2);
    EXPECT_EQ(t1->mode, kJpegModeReadWrite);
    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(JpegLib_StreamWrite(t1, data.data(), 10), 10);
    // The second stream reads the file itself, so the ten bytes must have left the first stream's
    // buffer before it is opened.
    JpegLib_StreamFlush(t1);
    // A second stream over the file reads what the first wrote, without truncating it.
    JpegStream* again = JpegLib_ReopenStream(t1);
    ASSERT_NE(again, nullptr);
    Bytes back(10);
    uint8_t* p = back.data();
    EXPECT_EQ(JpegLib_StreamRead(again, &p, 10), 10);
    EXPECT_EQ(back, data);
    EXPECT_EQ(JpegLib_StreamTell(t1), 10) << "the first stream keeps its position";
    JpegLib_DestroyStream(again);
    // The counted copy runs from the source's position to its end.
    JpegLib_StreamSeek(t1, 4, 0);
    JpegStream* sink = JpegLib_CreateGrowableStream(4, 4);
    EXPECT_EQ(JpegLib_CopyStreamCounted(t1, sink), 6);
    EXPECT_EQ(Bytes(sink->begin, sink->begin + JpegLib_StreamSize(sink)), (Bytes{5, 6, 7, 8, 9, 10}));
    JpegLib_DestroyStream(t1);
    JpegLib_DestroyStream(t2);
    EXPECT_EQ(std::fopen(name1.c_str(), "rb"), nullptr) << "the temporary file is deleted";
    EXPECT_EQ(std::fopen(name2.c_str(), "rb"), nullptr);
    EXPECT_EQ(::rmdir(folder.c_str()), 0) << "nothing is left in the temporary folder";
    // Clears the last error, so the code checked below must come from the refused reopening.
    JpegLib_ResetError();
    EXPECT_EQ(JpegLib_ReopenStream(sink), nullptr) << "no second stream over growable memory";
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrNotImplemented);
    JpegLib_DestroyStream(sink);

    // A window of 8 bytes over 32 bytes of memory.
    Bytes memory(32);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<uint8_t>(i);
    JpegStream* under = JpegLib_CreateMemoryStream(memory.data(), 32);
    // The window does not take over this buffer. The test frees it after destroying the window,
    // which may still use it until then.
    auto* buffer = static_cast<uint8_t*>(std::malloc(8));
    JpegStream* w = JpegLib_CreateWindowStream(under, buffer, 8, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind, kJpegStreamWindow);
    EXPECT_EQ(JpegLib_LoadWindow(w, 0, 9), 0) << "longer than the buffer";
    // The window now covers bytes 10 to 17 of the memory. Positions stay those of the underlying
    // stream, so the first byte read is 10 and the position after it is 11, not 1.
    ASSERT_EQ(JpegLib_LoadWindow(w, 10, 8), 1);
    EXPECT_EQ(JpegLib_StreamGetc(w), 10);
    EXPECT_EQ(JpegLib_StreamTell(w), 11);
    struct SeekCase {
        const char* reason;
        int32_t offset;
        int whence;
        int result;
        int32_t error;
        int32_t tell; // after a seek that succeeds
    };
    // The seeks run in order on one window. A failed seek leaves the position alone, so the
    // relative case still starts from the 17 set by the second row: 17 - 5 = 12.
    const SeekCase seeks[] = {
        {"absolute, inside", 15, 0, 0, 0, 15},
        {"absolute, the window's last byte", 17, 0, 0, 0, 17},
        {"absolute, past the window", 18, 0, -1, kJpegErrSeek, 0},
        {"absolute, before the window", 9, 0, -1, kJpegErrSeek, 0},
        {"relative, inside", -5, 1, 0, 0, 12},
        {"from the end", 0, 2, -1, kJpegErrNotImplemented, 0},
    };
    for (const SeekCase& c : seeks) {
        SCOPED_TRACE(c.reason);
        JpegLib_ResetError();
        EXPECT_EQ(JpegLib_StreamSeek(w, c.offset, c.whence), c.result);
        EXPECT_EQ(JpegLib_GetLastError(), c.result == 0 ? kJpegErrNone : c.error);
        if (c.result == 0) {
            EXPECT_EQ(JpegLib_StreamTell(w), c.tell);
        }
    }
    // Bytes written into the window reach the underlying stream when it is flushed.
    JpegLib_StreamSeek(w, 12, 0);
    // The byte goes into the window's buffer first, so the memory still holds 12 until the flush.
    // The neighbour at 11 is checked afterwards to show that the flush did not shift the data.
    JpegLib_StreamPutc(w, 0xAA);
    EXPECT_EQ(memory[12], 12);
    EXPECT_EQ(JpegLib_StreamFlush(w), 0);
    EXPECT_EQ(memory[12], 0xAA);
    EXPECT_EQ(memory[11], 11);
    // Loading past the end of the underlying data reads zeros there.
    ASSERT_EQ(JpegLib_LoadWindow(w, 28, 8), 1);
    EXPECT_EQ(Bytes(w->begin, w->begin + 8), (Bytes{28, 29, 30, 31, 0, 0, 0, 0}));
    // A window written to is written back before the next load.
    ASSERT_EQ(JpegLib_LoadWindow(w, 20, 8), 1);
    JpegLib_StreamPutc(w, 0xBB);
    // Loading another part must not lose the byte just written, so the old window is stored at
    // offset 20 before the buffer is reused for offset 0.
    ASSERT_EQ(JpegLib_LoadWindow(w, 0, 8), 1);
    EXPECT_EQ(memory[20], 0xBB);
    EXPECT_EQ(JpegLib_StreamGetc(w), 0);
    JpegLib_DestroyStream(w);
    std::free(buffer);
    JpegLib_DestroyStream(under);
}

namespace {

// The planes of an interleaved image, one after another.
Bytes PlanesOf(const Image& img) {
    Bytes planes(img.pixels.size());
    const size_t area = static_cast<size_t>(img.width) * img.height;
    for (size_t i = 0; i < area; ++i) {
        // Component c of pixel i moves from i * components + c to c * area + i. For a 45 x 27
        // image the area is 1215, so component 1 of pixel 2 goes from 7 to 1217.
        for (int c = 0; c < img.components; ++c)
            planes[c * area + i] = img.pixels[i * img.components + c];
    }
    return planes;
}

// Gives a band its streams, size and component count, which must be set before Validate. The
// streams stay the caller's, who destroys them after the band.
void SetUpBand(JpegBand* band, const Image& img, const std::vector<JpegStream*>& streams) {
    JpegStreamList list{static_cast<int32_t>(streams.size()), {}};
    for (size_t i = 0; i < streams.size(); ++i)
        list.streams[i] = streams[i];
    JpegLib_SetBandStreams(band, &list);
    JpegLib_SetBandSize(band, {static_cast<uint32_t>(img.width), static_cast<uint32_t>(img.height)});
    JpegLib_SetBandComponents(band, static_cast<int16_t>(img.components));
}

// Codes a whole image from one band, opened with `openMode` (1: through windows).
Bytes EncodeThroughBand(const Image& img, const EncodeOptions& opt, JpegBand* band, int openMode) {
    // Lossless frames are coded in the library's own DOZUD format and the others as JFIF.
    JpegCodec* codec = JpegLib_CreateCodec(opt.process == kJpegLossless ? kJpegFormatDozud : kJpegFormatJfif);
    JpegStream* out = JpegLib_CreateGrowableStream(4096, 65536);
    // The calls depend on this order, and the first failure skips the rest. StartEncoder comes
    // first because vMax is read from the codec afterwards. A window must hold one MCU row, 8 *
    // vMax lines, which is 16 for 4:2:0.
    bool ok = StartEncoder(codec, out, img, opt) && band->cls->Validate(band, 1) && band->cls->Begin(band) &&
              band->cls->OpenInput(band, openMode, 8 * codec->vMax);
    int32_t row = 0;
    // A lossless image is coded by a single call. The other process takes one MCU row per call and
    // moves `row` on, and the loop also ends if `row` turns negative.
    if (opt.process == kJpegLossless) {
        ok = ok && JpegLib_CompressBandLossless(band, codec, &row);
    } else {
        while (ok && row >= 0 && row < img.height)
            ok = JpegLib_CompressBand(band, codec, &row, 0);
    }
    // CloseInput stands before `ok` so that it also runs after a failure and the band gives up its
    // own streams. FinishCompress runs only when everything before it succeeded.
    ok = band->cls->CloseInput(band) && ok && codec->cls->FinishCompress(codec);
    // The coded size is asked from the codec and the bytes are copied from the stream, so this has
    // to happen before either is destroyed. A failure gives an empty result.
    Bytes coded = ok ? Bytes(out->begin, out->begin + JpegLib_GetCodedSize(codec)) : Bytes();
    JpegLib_DestroyCodec(codec);
    JpegLib_DestroyStream(out);
    return coded;
}

// Decodes a whole image into one band, opened with `openMode`.
bool DecodeThroughBand(const Bytes& file, JpegBand* band, int openMode) {
    // The memory stream wants a pointer to writable bytes, so the const file is copied. The copy
    // has to outlive the stream.
    Bytes copy = file;
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    JpegStream* in = JpegLib_CreateMemoryStream(copy.data(), static_cast<int32_t>(copy.size()));
    JpegLib_SetStream(codec, in);
    // ReadHeaders must come before OpenOutput, because the sampling factors and with them the
    // window height 8 * vMax are known only from the file. The 0 given to Validate means decoding.
    bool ok = InstallTables(codec, 75) && codec->cls->ReadHeaders(codec) && codec->cls->Validate(codec, 0) &&
              band->cls->OpenOutput(band, openMode, 8 * codec->vMax);
    int32_t row = 0;
    // The height is meaningful only once the headers have been read. If that failed, `ok` is false
    // and neither branch below decodes a row.
    const auto height = static_cast<int32_t>(codec->size.height);
    if (codec->process == kJpegLossless) {
        ok = ok && JpegLib_DecompressBandLossless(codec, band, &row);
    } else {
        while (ok && row < height)
            ok = JpegLib_DecompressBand(codec, band, &row, 0);
    }
    // As in the encoder, the band is closed first and whatever the outcome, so that its windows
    // are put away before the caller destroys the streams.
    ok = band->cls->CloseOutput(band) && ok && codec->cls->EndDecompress(codec);
    JpegLib_DestroyCodec(codec);
    JpegLib_DestroyStream(in);
    return ok;
}

} // namespace

// The Separate and Plane layouts and windows over files carry the same pixels as the Pixel band
// over memory: the coded bytes and the decoded pixels are the same.
TEST(JpegLibTest, EveryBandLayoutCodesAsThePixelBand) {
    Started started;
    // 45 x 27 is no multiple of the 16 x 16 MCU of 4:2:0, so the bands have to handle partial
    // blocks at the right and bottom edges.
    const Image img = MakePicture(45, 27, 3, 9);
    const Bytes planes = PlanesOf(img);
    const size_t area = static_cast<size_t>(img.width) * img.height;
    const std::string pixelPath = TempPath("band_pixels.raw"), planePath = TempPath("band_planes.raw");
    WriteFile(pixelPath, img.pixels);
    WriteFile(planePath, planes);
    std::vector<std::string> separatePaths;
    // Plane c takes the bytes from c * area up to (c + 1) * area. With 45 * 27 = 1215 samples,
    // plane 1 is 1215 to 2429.
    for (int c = 0; c < 3; ++c) {
        separatePaths.push_back(TempPath("band_plane" + std::to_string(c) + ".raw"));
        WriteFile(separatePaths.back(), Bytes(planes.begin() + static_cast<std::ptrdiff_t>(c * area),
                                              planes.begin() + static_cast<std::ptrdiff_t>((c + 1) * area)));
    }

    struct Case {
        const char* reason;
        int32_t layout;
        int openMode;
        bool files; // the band's streams are files, else memory
    };
    const Case cases[] = {
        {"Separate over memory planes", kJpegBandSeparate, 0, false},
        {"Plane over one memory block", kJpegBandPlane, 0, false},
        {"Pixel over a file, through a window", kJpegBandPixel, 1, true},
        {"Separate over files, through windows", kJpegBandSeparate, 1, true},
        {"Plane over a file, through windows", kJpegBandPlane, 1, true},
    };
    for (int32_t process : {kJpegBaseline, kJpegLossless}) {
        EncodeOptions opt;
        opt.process = process;
        opt.lumaSampling = 0x0202;
        // Coded once per process and used twice: as the bytes the other layouts must reproduce,
        // and as the input of the decoding half below.
        const Bytes reference = Encode(img, opt);
        ASSERT_FALSE(reference.empty());
        for (const Case& c : cases) {
            if (process == kJpegLossless && c.openMode == 1)
                continue; // lossless rows are read in order, without windows
            SCOPED_TRACE(std::string(c.reason) + (process == kJpegLossless ? ", lossless" : ""));
            // Declared inside the loop and before the streams, since the memory streams point into
            // it until they are destroyed at the end of the case.
            Bytes memory = c.layout == kJpegBandPixel ? img.pixels : planes;
            std::vector<JpegStream*> streams;
            if (c.files) {
                if (c.layout == kJpegBandSeparate) {
                    for (const std::string& path : separatePaths)
                        streams.push_back(JpegLib_OpenFileStream(path.c_str(), kJpegModeRead));
                } else {
                    streams.push_back(JpegLib_OpenFileStream(
                        (c.layout == kJpegBandPixel ? pixelPath : planePath).c_str(), kJpegModeRead));
                }
            } else if (c.layout == kJpegBandSeparate) {
                // Three streams over one array, each starting at its own plane and limited to that
                // plane's length.
                for (int p = 0; p < 3; ++p)
                    streams.push_back(
                        JpegLib_CreateMemoryStream(memory.data() + p * area, static_cast<int32_t>(area)));
            } else {
                streams.push_back(
                    JpegLib_CreateMemoryStream(memory.data(), static_cast<int32_t>(memory.size())));
            }
            JpegBand* band = JpegLib_CreateBand(c.layout);
            ASSERT_NE(band, nullptr);
            SetUpBand(band, img, streams);
            // Makes the code printed on a mismatch belong to this case.
            JpegLib_ResetError();
            EXPECT_EQ(EncodeThroughBand(img, opt, band, c.openMode), reference) << JpegLib_GetLastError();
            int32_t count = 0;
            // While coding, a band may put windows or second streams in place of the caller's.
            // After CloseInput it must hold the caller's pointers again, in the same order, or the
            // test could not destroy its streams correctly.
            JpegStream* const* held = JpegLib_GetBandStreams(band, &count);
            EXPECT_EQ(count, static_cast<int32_t>(streams.size())) << "the band's own streams are closed";
            EXPECT_TRUE(std::equal(streams.begin(), streams.end(), held)) << "windows are taken away";
            JpegLib_DestroyBand(band);
            for (JpegStream* s : streams)
                JpegLib_DestroyStream(s);
        }

        // Decoding into each layout gives the Pixel band's pixels, in that layout's places.
        const Image decoded = Decode(reference);
        ASSERT_EQ(decoded.pixels.size(), img.pixels.size());
        const Bytes decodedPlanes = PlanesOf(decoded);
        for (int32_t layout : {kJpegBandSeparate, kJpegBandPlane}) {
            SCOPED_TRACE(layout);
            // Starts as zeros, so a plane that was not written would differ from the decoded one.
            Bytes out(planes.size(), 0);
            std::vector<JpegStream*> streams;
            if (layout == kJpegBandSeparate) {
                for (int p = 0; p < 3; ++p)
                    streams.push_back(
                        JpegLib_CreateMemoryStream(out.data() + p * area, static_cast<int32_t>(area)));
            } else {
                streams.push_back(JpegLib_CreateMemoryStream(out.data(), static_cast<int32_t>(out.size())));
            }
            JpegBand* band = JpegLib_CreateBand(layout);
            SetUpBand(band, img, streams);
            EXPECT_TRUE(DecodeThroughBand(reference, band, 0));
            EXPECT_EQ(out, decodedPlanes);
            JpegLib_DestroyBand(band);
            for (JpegStream* s : streams)
                JpegLib_DestroyStream(s);
        }
        if (process == kJpegBaseline) {
            // Decoding into a file through windows: every window reaches the file.
            const std::string outPath = TempPath("band_out.raw");
            // Opened for reading and writing, whereas the plane files further down are write-only.
            // Together they show that output windows work whether or not the file can be read.
            JpegStream* file = JpegLib_OpenFileStream(outPath.c_str(), kJpegModeReadWrite);
            JpegBand* band = JpegLib_CreateBand(kJpegBandPixel);
            SetUpBand(band, img, {file});
            EXPECT_TRUE(DecodeThroughBand(reference, band, 1));
            JpegLib_DestroyBand(band);
            // The file stream is destroyed before the comparison so that its last bytes are on
            // disk when the file is read back.
            JpegLib_DestroyStream(file);
            EXPECT_EQ(ReadFile(outPath), decoded.pixels);
            std::remove(outPath.c_str());

            // And into three write-only plane files through windows of their own.
            std::vector<std::string> outPaths;
            std::vector<JpegStream*> files;
            for (int c = 0; c < 3; ++c) {
                outPaths.push_back(TempPath("band_out_plane" + std::to_string(c) + ".raw"));
                // A file opened only for writing cannot supply the old contents of a window, so
                // decoding has to succeed without reading them.
                files.push_back(JpegLib_OpenFileStream(outPaths.back().c_str(), kJpegModeWrite));
            }
            JpegBand* separate = JpegLib_CreateBand(kJpegBandSeparate);
            SetUpBand(separate, img, files);
            EXPECT_TRUE(DecodeThroughBand(reference, separate, 1));
            JpegLib_DestroyBand(separate);
            for (JpegStream* s : files)
                JpegLib_DestroyStream(s);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(ReadFile(outPaths[c]),
                          Bytes(decodedPlanes.begin() + static_cast<std::ptrdiff_t>(c * area),
                                decodedPlanes.begin() + static_cast<std::ptrdiff_t>((c + 1) * area)));
                std::remove(outPaths[c].c_str());
            }
        }
    }
    std::remove(pixelPath.c_str());
    std::remove(planePath.c_str());
    for (const std::string& path : separatePaths)
        std::remove(path.c_str());
}

// Band transfers move only what the caller's buffer holds: a row longer than the buffer, a slot
// past its rows, more components than planes or a valid part larger than the buffer are refused,
// and a block buffer of any width is read whole.
TEST(JpegLibTest, BandTransfersStayInsideTheBuffer) {
    Started started;
    constexpr int32_t kWidth = 40, kHeight = 2, kComponents = 2;
    constexpr int32_t kArea = kWidth * kHeight;
    for (const int32_t layout : {kJpegBandPixel, kJpegBandSeparate, kJpegBandPlane}) {
        SCOPED_TRACE(layout);
        // Sample (x, y) of component c is x + y + 64 c, wherever the layout keeps it.
        Bytes interleaved(kArea * kComponents), planes(kArea * kComponents);
        for (int32_t i = 0; i < kArea; ++i) {
            for (int32_t c = 0; c < kComponents; ++c) {
                // Pixel 45 is column 5 of row 1, so its component 1 holds 5 + 1 + 64 = 70. The
                // largest value is 39 + 1 + 64 = 104, which fits a byte without wrapping.
                const auto value = static_cast<uint8_t>(i % kWidth + i / kWidth + 64 * c);
                interleaved[i * kComponents + c] = value;
                planes[c * kArea + i] = value;
            }
        }
        std::vector<JpegStream*> streams;
        if (layout == kJpegBandPixel) {
            streams.push_back(JpegLib_CreateMemoryStream(interleaved.data(), kArea * kComponents));
        } else if (layout == kJpegBandPlane) {
            streams.push_back(JpegLib_CreateMemoryStream(planes.data(), kArea * kComponents));
        } else {
            for (int32_t c = 0; c < kComponents; ++c)
                streams.push_back(JpegLib_CreateMemoryStream(planes.data() + c * kArea, kArea));
        }
        JpegBand* band = JpegLib_CreateBand(layout);
        JpegStreamList list{static_cast<int32_t>(streams.size()), {}};
        for (size_t i = 0; i < streams.size(); ++i)
            list.streams[i] = streams[i];
        JpegLib_SetBandStreams(band, &list);
        JpegLib_SetBandSize(band, {kWidth, kHeight});
        JpegLib_SetBandComponents(band, kComponents);
        ASSERT_EQ(band->cls->Validate(band, 1), 1);
        ASSERT_EQ(band->cls->Begin(band), 1);

        // The first row read into slot 1 of a buffer as wide as the image.
        JpegBlockBuffer* rows = JpegLib_CreateBlockBuffer(kComponents, {kWidth, 2});
        // Slot 1 of a buffer 40 wide starts at offset 40, so image row 0 ends at 40 + 39. Its
        // value there is 39 + 0 + 64.
        ASSERT_EQ(band->cls->ReadRow(band, rows, 1), 1);
        EXPECT_EQ(rows->planes[1][kWidth + 39], 64 + 39);

        // A buffer 32 wide takes 32 pixels of every row.
        JpegBlockBuffer* wide = JpegLib_CreateBlockBuffer(kComponents, {32, 8});
        // Block reading starts at image row 0 even though ReadRow has already fetched that row, as
        // the value 31 at column 31 shows. The 40-wide rows are cut to 32, and the next row must
        // start at column 0 again: column 31 of row 1 is 31 + 1 + 64 = 96.
        ASSERT_EQ(band->cls->ReadBlockRows(band, wide), 1);
        EXPECT_EQ(wide->validWidth, 32);
        EXPECT_EQ(wide->validHeight, kHeight);
        EXPECT_EQ(wide->planes[0][31], 31);
        EXPECT_EQ(wide->planes[1][32 + 31], 64 + 32);

        JpegBlockBuffer* narrow = JpegLib_CreateBlockBuffer(kComponents, {8, 2});
        JpegBlockBuffer* onePlane = JpegLib_CreateBlockBuffer(1, {kWidth, 2});
        struct Case {
            const char* reason;
            // Held as a function so that each transfer runs inside the loop, after the error has
            // been reset. The last one first sets a valid width of 9 on a buffer 8 wide.
            std::function<int()> transfer;
            int32_t error;
        };
        const Case cases[] = {
            {"a row of 40 read into a buffer 8 wide", [&] { return band->cls->ReadRow(band, narrow, 0); },
             kJpegErrRead},
            {"a row of 40 written from a buffer 8 wide", [&] { return band->cls->WriteRow(band, narrow, 0); },
             kJpegErrWrite},
            {"a row read into slot 2 of a buffer of 2 rows",
             [&] { return band->cls->ReadRow(band, rows, 2); }, kJpegErrRead},
            {"a row written from slot -1", [&] { return band->cls->WriteRow(band, rows, -1); },
             kJpegErrWrite},
            {"two components read into one plane", [&] { return band->cls->ReadRow(band, onePlane, 0); },
             kJpegErrRead},
            {"two components written from one plane",
             [&] { return band->cls->WriteBlockRows(band, onePlane); }, kJpegErrWrite},
            {"a valid part wider than the buffer",
             [&] {
                 narrow->validWidth = 9;
                 narrow->validHeight = 1;
                 return band->cls->WriteBlockRows(band, narrow);
             },
             kJpegErrWrite},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.reason);
            JpegLib_ResetError();
            // Refusal has to come before any byte moves. The zeros checked at the end of the test
            // would be gone if a refused read had filled part of `narrow`.
            EXPECT_EQ(c.transfer(), 0);
            EXPECT_EQ(JpegLib_GetLastError(), c.error);
        }
        // An edge fill of a valid part larger than the buffer changes nothing.
        narrow->validWidth = 9;
        narrow->validHeight = 1;
        narrow->planes[0][0] = 5;
        JpegLib_FillBlockEdges(narrow);
        narrow->validWidth = 1;
        narrow->validHeight = 3;
        JpegLib_FillBlockEdges(narrow);
        EXPECT_EQ(narrow->planes[0][1], 0);
        EXPECT_EQ(narrow->planes[0][8], 0);
        for (JpegBlockBuffer* b : {wide, narrow, onePlane, rows})
            JpegLib_DestroyBlockBuffer(b);
        // Begin was called without a matching close so far, so the input is closed before the band
        // and then its streams are destroyed.
        band->cls->CloseInput(band);
        JpegLib_DestroyBand(band);
        for (JpegStream* s : streams)
            JpegLib_DestroyStream(s);
    }
}

// The lossless row coders work only on rows the caller's buffer holds.
TEST(JpegLibTest, LosslessRowsStayInsideTheBuffer) {
    Started started;
    const Image img = MakePicture(40, 4, 3, 2);
    EncodeOptions opt;
    opt.process = kJpegLossless;
    // Predictor 4 is left plus above minus above-left, so coding a row also reads the row before
    // it. That makes the slot of the previous row as important to check as the row's own.
    opt.predictor = 4;
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatDozud);
    JpegStream* out = JpegLib_CreateGrowableStream(4096, 4096);
    ASSERT_TRUE(StartEncoder(codec, out, img, opt));
    JpegBlockBuffer* narrow = JpegLib_CreateBlockBuffer(3, {32, 2});
    JpegBlockBuffer* twoPlanes = JpegLib_CreateBlockBuffer(2, {40, 2});
    JpegBlockBuffer* rows = JpegLib_CreateBlockBuffer(3, {40, 2});
    using Coder = int (*)(JpegCodec*, JpegBlockBuffer*, int32_t, int32_t, int32_t);
    struct Case {
        const char* reason;
        JpegBlockBuffer* buffer;
        // `slot` is the buffer row to code and `previous` the buffer row holding the line above
        // it. With 2 rows, the valid values are 0 and 1.
        int32_t slot, previous;
    };
    const Case cases[] = {
        {"a frame 40 wide in a buffer 32 wide", narrow, 0, 1},
        {"three components in two planes", twoPlanes, 0, 1},
        {"slot 2 of a buffer of 2 rows", rows, 2, 1},
        {"the row above in slot -1", rows, 1, -1},
    };
    // Both functions share one signature, so a single table checks both. The codec was started for
    // coding, and the decoder must turn the arguments down before it gets as far as reading data.
    for (const Coder coder : {Coder{JpegLib_EncodeLosslessRow}, Coder{JpegLib_DecodeLosslessRow}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.reason);
            JpegLib_ResetError();
            EXPECT_EQ(coder(codec, c.buffer, c.slot, c.previous, 1), 0);
            EXPECT_EQ(JpegLib_GetLastError(), kJpegErrImageSize);
        }
    }
    // The same codec and buffer are accepted with slots 0 and 1, so the refusals above come from
    // the arguments and not from a codec that could not code at all.
    EXPECT_EQ(JpegLib_EncodeLosslessRow(codec, rows, 0, 1, 0), 1);
    for (JpegBlockBuffer* b : {narrow, twoPlanes, rows})
        JpegLib_DestroyBlockBuffer(b);
    JpegLib_DestroyCodec(codec);
    JpegLib_DestroyStream(out);
}

// A codec given up in the middle of a frame coded one scan per component deletes the temporary
// files of its scans and held-back blocks, whether it was coding or decoding.
TEST(JpegLibTest, CodecGivenUpMidFrameLeavesNoTemporaryFiles) {
    Started started;
    const Image img = MakePicture(48, 40, 3, 8);
    EncodeOptions opt;
    opt.interleaved = 0;
    opt.lumaSampling = 0x0202;
    const Bytes file = Encode(img, opt);
    // Three scan headers confirm the layout that needs temporary files. With an interleaved frame
    // the checks below would have nothing to look at.
    ASSERT_EQ(ScanHeaders(file).size(), 3u);
    // Collects copies of the names, since the streams that hold them are destroyed with the codec.
    // A component may lack either stream, and streams that are not temporary files are skipped.
    auto temporaryFiles = [](JpegCodec* codec) {
        std::vector<std::string> names;
        for (int i = 0; i < codec->componentCount; ++i) {
            for (JpegStream* s : {codec->components[i].stream, codec->components[i].heldBack}) {
                if (s != nullptr && s->temporary)
                    names.emplace_back(s->fileName);
            }
        }
        return names;
    };
    auto exists = [](const std::string& name) { return ::access(name.c_str(), F_OK) == 0; };

    // Coding: stopped after the first MCU row.
    JpegCodec* encoder = JpegLib_CreateCodec(kJpegFormatJfif);
    JpegStream* out = JpegLib_CreateGrowableStream(4096, 4096);
    ASSERT_TRUE(StartEncoder(encoder, out, img, opt));
    Bytes pixels = img.pixels;
    JpegStream* source = JpegLib_CreateMemoryStream(pixels.data(), static_cast<int32_t>(pixels.size()));
    JpegBand* band = JpegLib_CreateBand(kJpegBandPixel);
    const JpegStreamList list{1, {source}};
    JpegLib_SetBandStreams(band, &list);
    JpegLib_SetBandSize(band, {48, 40});
    JpegLib_SetBandComponents(band, 3);
    ASSERT_EQ(band->cls->Validate(band, 1), 1);
    int32_t row = 0;
    // One call codes one MCU row, 16 lines for 4:2:0. The image has 40 lines, so the frame is
    // still open and its scans are incomplete.
    ASSERT_EQ(JpegLib_CompressBand(band, encoder, &row, 0), 1);
    const std::vector<std::string> coding = temporaryFiles(encoder);
    // The scans of components 1 and 2 wait in files until the first is finished. At 4:2:0 an MCU
    // row brings two rows of luminance blocks at once, while a scan of its own stores one complete
    // block row after the other, so the lower row has to be held back.
    EXPECT_EQ(coding.size(), 3u) << "two scans and the luminance's held-back blocks";
    for (const std::string& name : coding)
        EXPECT_TRUE(exists(name)) << name;
    // Destroyed without FinishCompress, so the deletion of the files rests on the codec's
    // destruction alone.
    JpegLib_DestroyCodec(encoder);
    for (const std::string& name : coding)
        EXPECT_FALSE(exists(name)) << name;
    JpegLib_DestroyBand(band);
    JpegLib_DestroyStream(source);
    JpegLib_DestroyStream(out);

    // Decoding: stopped after the headers.
    Bytes copy = file;
    JpegCodec* decoder = JpegLib_CreateCodec(kJpegFormatJfif);
    JpegStream* in = JpegLib_CreateMemoryStream(copy.data(), static_cast<int32_t>(copy.size()));
    JpegLib_SetStream(decoder, in);
    ASSERT_EQ(decoder->cls->ReadHeaders(decoder), 1);
    const std::vector<std::string> decoding = temporaryFiles(decoder);
    // When reading, the three scans already lie in the input memory and need no files. Just the
    // luminance's held-back blocks do, and that file exists as soon as the headers have been read.
    EXPECT_EQ(decoding.size(), 1u) << "the luminance's held-back blocks";
    for (const std::string& name : decoding)
        EXPECT_TRUE(exists(name)) << name;
    JpegLib_DestroyCodec(decoder);
    for (const std::string& name : decoding)
        EXPECT_FALSE(exists(name)) << name;
    JpegLib_DestroyStream(in);
}

TEST(JpegLibTest, BandValidationAndAccessors) {
    Started started;
    Bytes a(100), b(99);
    JpegStream* sa = JpegLib_CreateMemoryStream(a.data(), 100);
    JpegStream* sb = JpegLib_CreateMemoryStream(b.data(), 99);
    JpegBand* band = JpegLib_CreateBand(kJpegBandSeparate);
    const JpegStreamList list{2, {sa, sb}};
    JpegLib_SetBandStreams(band, &list);
    JpegLib_SetBandSize(band, {10, 10});
    JpegLib_SetBandResolution(band, {2, 118, 119});
    JpegLib_SetBandComponents(band, 2);
    JpegLib_ResetError();
    // Each plane needs 10 * 10 = 100 bytes to be read, and the second stream has 99. With 0 as the
    // second argument the planes are to be written, so their present length does not matter.
    EXPECT_EQ(band->cls->Validate(band, 1), 0) << "the second plane is one byte short";
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrShortFile);
    EXPECT_EQ(band->cls->Validate(band, 0), 1) << "decoding writes the planes";
    // Three components now face two streams, so the band is refused even for writing, where the
    // length check does not apply.
    JpegLib_SetBandComponents(band, 3);
    EXPECT_EQ(band->cls->Validate(band, 0), 0) << "one stream per component";
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrStream);
    EXPECT_EQ(JpegLib_GetBandSize(band)->height, 10u);
    EXPECT_EQ(JpegLib_GetBandResolution(band)->y, 119);
    EXPECT_EQ(JpegLib_GetBandRect(band)->width, 10) << "an empty region became the image";
    EXPECT_EQ(JpegLib_FindBandClass(kJpegBandPlane)->parent, JpegLib_FindBandClass(kJpegBandBase));

    // A Plane band given more than one stream reads its planes through second streams of its own
    // and leaves the caller's streams alone.
    Bytes planes(2 * 4 * 2);
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<uint8_t>(i);
    JpegStream* whole = JpegLib_CreateMemoryStream(planes.data(), static_cast<int32_t>(planes.size()));
    JpegBand* plane = JpegLib_CreateBand(kJpegBandPlane);
    // The extra stream is there on purpose: the Plane layout must take its planes from the first
    // stream and not touch `sb`.
    const JpegStreamList two{2, {whole, sb}};
    JpegLib_SetBandStreams(plane, &two);
    JpegLib_SetBandSize(plane, {4, 2});
    JpegLib_SetBandComponents(plane, 2);
    ASSERT_EQ(plane->cls->Validate(plane, 1), 1);
    ASSERT_EQ(plane->cls->Begin(plane), 1);
    JpegBlockBuffer* buf = JpegLib_CreateBlockBuffer(2, {8, 8});
    ASSERT_EQ(plane->cls->ReadBlockRows(plane, buf), 1);
    EXPECT_EQ(buf->validWidth, 4);
    EXPECT_EQ(buf->planes[1][0], 8) << "plane 1 starts width x height bytes on";
    // The buffer is 8 wide but the image 4, so row 1, column 3 is at buffer offset 8 + 3. In the
    // source it is 8 for the start of plane 1, plus 4 for one row, plus 3, which is 15.
    EXPECT_EQ(buf->planes[1][8 + 3], 15);
    EXPECT_EQ(plane->cls->CloseInput(plane), 1);
    int32_t count = 0;
    JpegLib_GetBandStreams(plane, &count);
    // The band began with a list of two and holds one stream after closing. The test still
    // destroys `whole` and `sb` itself, as the band owns neither.
    EXPECT_EQ(count, 1);
    JpegLib_DestroyBlockBuffer(buf);
    JpegLib_DestroyBand(plane);
    JpegLib_DestroyStream(whole);
    // No band class has the number 5, so creation fails with null and sets the last error.
    EXPECT_EQ(JpegLib_CreateBand(5), nullptr);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrImageFormat);
    JpegLib_DestroyBand(band);
    JpegLib_DestroyStream(sa);
    JpegLib_DestroyStream(sb);
}

namespace {

// What `print` writes to the standard error stream.
template <typename Print> std::string StandardErrorOf(Print print) {
    // The redirection works on descriptor 2, so it catches whatever goes through stderr without
    // the library's help. The capture file has a fixed name, so calls may follow one another but
    // must not be nested.
    const std::string path = TempPath("stderr_capture.txt");
    // Text still buffered from earlier would otherwise end up in the capture file.
    std::fflush(stderr);
    // Keeps a second descriptor for the real error stream, as dup2 is about to replace descriptor
    // 2.
    const int saved = ::dup(2);
    FILE* capture = std::fopen(path.c_str(), "wb");
    ::dup2(::fileno(capture), 2);
    print();
    // Must come before descriptor 2 is restored, or buffered text from `print` would go to the
    // real error stream and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(capture);
    const Bytes text = ReadFile(path);
    std::remove(path.c_str());
    return std::string(text.begin(), text.end());
}

} // namespace

TEST(JpegLibTest, DumpsOfBuffersBandsAndCodecs) {
    Started started;
    JpegBlockBuffer* buf = JpegLib_CreateBlockBuffer(2, {8, 2});
    for (int i = 0; i < 16; ++i) {
        buf->planes[0][i] = static_cast<uint8_t>(i);
        buf->planes[1][i] = static_cast<uint8_t>(0xF0 + i);
    }
    // The valid part is smaller than the buffer on purpose. The dump names it "Physical size" but
    // still prints the full 8 x 2 samples of each plane.
    buf->validWidth = 5;
    buf->validHeight = 1;
    EXPECT_EQ(StandardErrorOf([&] { JpegLib_DumpBlockBuffer(buf); }),
              "# of components = 2\n"
              "Logical size = (8, 2), Physical size = (5, 1)\n"
              "[component#0]\n"
              "    +0 +1 +2 +3 +4 +5 +6 +7\n"
              " 0: 00 01 02 03 04 05 06 07\n"
              " 1: 08 09 0a 0b 0c 0d 0e 0f\n"
              "[component#1]\n"
              "    +0 +1 +2 +3 +4 +5 +6 +7\n"
              " 0: f0 f1 f2 f3 f4 f5 f6 f7\n"
              " 1: f8 f9 fa fb fc fd fe ff\n");
    JpegLib_DestroyBlockBuffer(buf);
    Bytes rows(17 * 2);
    // The dump is 2 bytes wide and 17 rows high, so offset 16 is the first byte of row 16 / 2 = 8.
    rows[16] = 0xAB;
    // The heading covers 16 columns even for rows of 2 bytes. It takes 52 characters with its line
    // break and the first row takes 10, which makes the 62 compared.
    EXPECT_EQ(StandardErrorOf([&] { JpegLib_DumpBytes(rows.data(), 2, 17); }).substr(0, 62),
              "    +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +a +b +c +d +e +f\n 0: 00 00\n");
    const std::string rowsText = StandardErrorOf([&] { JpegLib_DumpBytes(rows.data(), 2, 17); });
    EXPECT_NE(rowsText.find("\n 8: ab 00\n"), std::string::npos);
    // Row 15 is labelled f and row 16 is labelled 10, so 17 rows are just enough to show the
    // change to two digits.
    EXPECT_NE(rowsText.find("\n f: 00 00\n10: 00 00\n"), std::string::npos) << "row numbers in hex";

    Bytes memory(10);
    JpegStream* s = JpegLib_CreateMemoryStream(memory.data(), 10);
    JpegBand* band = JpegLib_CreateBand(kJpegBandPlane);
    const JpegStreamList list{1, {s}};
    JpegLib_SetBandStreams(band, &list);
    JpegLib_SetBandSize(band, {5, 2});
    // Columns 1 to 4 of an image 5 wide, so the region differs from the full size and the dump has
    // to print both. The component count and colour are not set here, so the 3 and RGB in the text
    // are what a new band starts with.
    JpegLib_SetBandRect(band, {1, 0, 4, 2});
    JpegLib_SetBandResolution(band, {2, 118, 118});
    EXPECT_EQ(StandardErrorOf([&] { JpegLib_DumpBand(band); }),
              "<<<<<<<<<< ORIGINAL IMAGE [Plane] >>>>>>>>>>\n"
              "[#Streams:1] [Size:5x2] [Region:(1,0)+4x2]\n"
              "[Resolution:H118xV118(dots/cm)] [#Compo:3] [Color:RGB]\n");
    JpegLib_DestroyBand(band);
    JpegLib_DestroyStream(s);

    JpegComponent* components = JpegLib_CreateComponents(2);
    ASSERT_NE(components, nullptr);
    // Ids are the index plus one, as the second entry shows.
    EXPECT_EQ(components[1].id, 2);
    components[1].h = 2;
    components[1].dcTableId = 0x01;
    components[1].acTableId = 0x11;
    components[1].quantTable = 1;
    // Block count and sizes print as 0 because they are worked out when a codec is validated, and
    // this component stands alone.
    EXPECT_EQ(StandardErrorOf([&] { JpegLib_DumpComponent(&components[1]); }),
              "[ID:2][QTID:1][HTID:DC=01,AC=11][SF:H=2,V=1]\n"
              "[MCU:H2xV1=0][DownSize:(0,0)][PadedSize:(0, 0)]\n");
    JpegLib_ResetComponent(&components[1]);
    EXPECT_EQ(components[1].id, 0);
    EXPECT_EQ(components[1].h, 1);
    // Table 0 is a real table, so an unset table is marked 0xFFFF instead of 0.
    EXPECT_EQ(components[1].quantTable, 0xFFFF);
    EXPECT_EQ(components[1].acTableId, 0xFFFF);
    // The components were created as one block that belongs to the caller, so a single free
    // releases both.
    ComMem_Free(components);
}

// A codec's dump: its formats, restart interval and predictor, geometry, block list (with the
// flags of the held-back blocks of a frame coded one scan per component) and components.
TEST(JpegLibTest, CodecDumpShowsTheFrameLayout) {
    Started started;
    struct Case {
        const char* reason;
        int32_t fileFormat, process, interleaved;
        uint16_t luma;
        uint8_t predictor, pointTransform;
        int compress;
        const char* text;
    };
    // In the 4:2:2 case an MCU is 16 x 8, so 100 x 50 needs 7 x 7 MCUs, the restart interval is 8
    // * 7 = 56 and luminance is padded to 112 x 56. At 4:4:0 it is 13 x 4 MCUs and 8 * 13 = 104.
    // Lossless counts samples: 8 * 100 = 800. A block reads index:component/flag, with flag 0 for
    // held back: the lower luminance block when coding, the upper one when decoding.
    const Case cases[] = {
        {"baseline 4:2:2, interleaved", kJpegFormatJfif, kJpegBaseline, 1, 0x0102, 0, 0, 1,
         ">>>>>>>>>> COMPRESSION IMAGE [JFIF] <<<<<<<<<<\n"
         "[DFormat:Interchange Image] [Process:Baseline] [Color:YCbCr] [Interleave:1]\n"
         "[RSTI:56] [Pred:0(Unknown)] [PointTrans:0]\n"
         "[MaxSF:H=2,V=1] [Size:(100,50)] [#MCUs:(7,7)]\n"
         "[#compo:3] [#blocks/MCU:4] [0:0/1][1:0/1][2:1/1][3:2/1]\n"
         "Component[#0]----------\n"
         "[ID:1][QTID:0][HTID:DC=00,AC=10][SF:H=2,V=1]\n"
         "[MCU:H2xV1=2][DownSize:(100,50)][PadedSize:(112, 56)]\n"
         "Component[#1]----------\n"
         "[ID:2][QTID:1][HTID:DC=01,AC=11][SF:H=1,V=1]\n"
         "[MCU:H1xV1=1][DownSize:(50,50)][PadedSize:(56, 56)]\n"
         "Component[#2]----------\n"
         "[ID:3][QTID:1][HTID:DC=01,AC=11][SF:H=1,V=1]\n"
         "[MCU:H1xV1=1][DownSize:(50,50)][PadedSize:(56, 56)]\n"},
        {"baseline 4:4:0 coded one scan per component", kJpegFormatDozud, kJpegBaseline, 0, 0x0201, 0, 0, 1,
         ">>>>>>>>>> COMPRESSION IMAGE [DOZUD] <<<<<<<<<<\n"
         "[DFormat:Interchange Image] [Process:Baseline] [Color:YCbCr] [Interleave:0]\n"
         "[RSTI:104] [Pred:0(Unknown)] [PointTrans:0]\n"
         "[MaxSF:H=1,V=2] [Size:(100,50)] [#MCUs:(13,4)]\n"
         "[#compo:3] [#blocks/MCU:4] [0:0/1][1:0/0][2:1/1][3:2/1]\n"},
        {"the same frame read back", kJpegFormatDozud, kJpegBaseline, 0, 0x0201, 0, 0, 0,
         ">>>>>>>>>> COMPRESSION IMAGE [DOZUD] <<<<<<<<<<\n"
         "[DFormat:Interchange Image] [Process:Baseline] [Color:YCbCr] [Interleave:0]\n"
         "[RSTI:104] [Pred:0(Unknown)] [PointTrans:0]\n"
         "[MaxSF:H=1,V=2] [Size:(100,50)] [#MCUs:(13,4)]\n"
         "[#compo:3] [#blocks/MCU:4] [0:0/0][1:0/1][2:1/1][3:2/1]\n"},
        {"lossless with a point transform", kJpegFormatDozud, kJpegLossless, 0, 0x0101, 6, 2, 1,
         ">>>>>>>>>> COMPRESSION IMAGE [DOZUD] <<<<<<<<<<\n"
         "[DFormat:Interchange Image] [Process:Lossless] [Color:YCbCr] [Interleave:0]\n"
         "[RSTI:800] [Pred:6(b-(a-c)/2)] [PointTrans:2]\n"
         "[MaxSF:H=1,V=1] [Size:(100,50)] [#MCUs:(0,0)]\n"
         "[#compo:3] [#blocks/MCU:0] \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        JpegCodec* codec = JpegLib_CreateCodec(c.fileFormat);
        JpegStream* stream = JpegLib_CreateGrowableStream(1024, 1024);
        JpegLib_SetStream(codec, stream);
        JpegLib_SetProcess(codec, c.process);
        JpegLib_SetColorType(codec, kJpegYcc);
        JpegLib_SetInterleaved(codec, c.interleaved);
        JpegLib_SetPredictor(codec, c.predictor);
        JpegLib_SetPointTransform(codec, c.pointTransform);
        const uint16_t chroma = 0x0101;
        // Component 0 takes the case's luminance factors and the others stay at 1x1.
        for (int i = 0; i < 4; ++i)
            JpegLib_SetSampling(codec, i, i == 0 ? &c.luma : &chroma);
        InstallTables(codec, 75);
        JpegLib_SetImageSize(codec, {100, 50});
        JpegLib_SetRestartRows(codec, 8);
        // Validate works out the MCU counts, restart interval and block list from the settings
        // above, so the dump must follow it. The decoding case needs no file: passing 0 for
        // `compress` is what changes its flags.
        ASSERT_EQ(codec->cls->Validate(codec, c.compress), 1) << JpegLib_GetLastError();
        const std::string text = StandardErrorOf([&] { JpegLib_DumpCodec(codec); });
        // Just the start of the dump is compared, because most cases list no components. The check
        // below makes sure the third component is printed in each case.
        EXPECT_EQ(text.substr(0, std::strlen(c.text)), c.text);
        EXPECT_NE(text.find("Component[#2]----------\n[ID:3]"), std::string::npos);
        JpegLib_DestroyCodec(codec);
        JpegLib_DestroyStream(stream);
    }
}

} // namespace
