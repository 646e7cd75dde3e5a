// The data source as an application drives it through DS_Entry against a server that answers as
// it should: identity, triplets and states, capabilities, scans and the three transfers.

#include "netsource/core/CDataSource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/LogWriter.h"
#include "netsource/core/CFix32.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CTwainSrcApp.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/core/TwainContainers.h"
#include "platform/files/Profile.h"
#include "platform/memory/memory.h"
#include "platform/sync/sync.h"
#include "platform/twain/twain.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "tests/netsource/core/DataSourceTestSupport.h"
#include "tools/scanserver/ScanServer.h"

namespace datasource_test {

using scanserver::Cut;

namespace {

// Starts the server with three feeder pages of 16 x 4 waiting.
void startWithThreeFeederPages(ScanServer& server) {
    ASSERT_TRUE(server.start(0));
    for (int i = 0; i < 3; ++i)
        server.addFeederPage(makePage(16, 4));
}

// ---- entry, identity and states ----------------------------------------------------------------

TEST_F(DataSourceTest, StatusBeforeOpenAndAfterAFailedOpen) {
    EXPECT_EQ(condition(), TWCC_SUCCESS);
    TW_IDENTITY identity{};
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_STREQ(identity.ProductName, "Calder 60/160 Press");
    EXPECT_STREQ(identity.ProductFamily, "Lumora Grand");
    EXPECT_STREQ(identity.Manufacturer, "Korvalis");
    EXPECT_EQ(TW_UINT32{identity.SupportedGroups}, DG_CONTROL | DG_IMAGE);
    EXPECT_EQ(TW_UINT16{identity.ProtocolMinor}, 8);

    open();
    TW_IDENTITY other = appId_;
    other.Id = 8;
    EXPECT_EQ(app_.DsEntry(&other, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_MAXCONNECTIONS); // another application of this process
    EXPECT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR); // the same application twice
    // The status request itself keeps the code; the next triplet resets it.
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{identity.Id}, 9u); // the identity the manager gave at open
    EXPECT_EQ(condition(), TWCC_SUCCESS);
}

TEST_F(DataSourceTest, AnotherHolderOfTheMachineWideMutexRefusesTheOpen) {
    const std::string name = "sd-test-source-" + std::to_string(getpid());
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Another owner (as another process would be) holds the mutex while the source opens.
    std::thread holder([&] {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        WaitForSingleObject(mutex, INFINITE);
        SetEvent(held);
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    WaitForSingleObject(held, INFINITE);
    EXPECT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_MAXCONNECTIONS);
    EXPECT_EQ(app_.DataSource(), nullptr);
    SetEvent(release);
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
    open(); // free again
}

TEST_F(DataSourceTest, TripletsAreCheckedForCallerAndState) {
    TW_UINT32 group = 0;
    EXPECT_EQ(call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADPROTOCOL); // nothing open
    open();
    TW_IDENTITY stranger = appId_;
    stranger.Id = 99;
    EXPECT_EQ(app_.DsEntry(&stranger, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADPROTOCOL);

    TW_IMAGEINFO info{};
    TW_USERINTERFACE ui{};
    TW_PENDINGXFERS pend{};
    struct Row {
        const char* why;
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
        void* data;
        TW_UINT16 rc, code;
    } rows[] = {
        {"transfer group is the image group", DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group, TWRC_SUCCESS, 0},
        {"transfer group cannot be changed", DG_CONTROL, DAT_XFERGROUP, MSG_SET, &group, TWRC_FAILURE,
         TWCC_BADDEST},
        {"image information needs state 6", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info, TWRC_FAILURE,
         TWCC_SEQERROR},
        {"disable in state 4", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui, TWRC_FAILURE,
         TWCC_SEQERROR},
        {"end of transfer in state 4", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pend, TWRC_SUCCESS, 0},
        {"palettes are not offered", DG_IMAGE, DAT_PALETTE8, MSG_GET, &info, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {"grey response is not offered", DG_IMAGE, DAT_GRAYRESPONSE, MSG_SET, &info, TWRC_FAILURE,
         TWCC_BADPROTOCOL},
        {"parent is the manager's", DG_CONTROL, DAT_PARENT, MSG_GET, &ui, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {"an audio group", DG_AUDIO, DAT_NULL, MSG_GET, &ui, TWRC_FAILURE, TWCC_BADPROTOCOL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(call(row.dg, row.dat, row.msg, row.data), row.rc);
        EXPECT_EQ(condition(), row.code);
    }
    EXPECT_EQ(group, DG_IMAGE);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE4); // never enabled, so still state 4
}

TEST_F(DataSourceTest, EnableAndDisableMoveBetweenStates4And5) {
    open();
    enable();
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_TRUE(record_.shown);
    TW_USERINTERFACE ui{};
    ui.ShowUI = TRUE;
    EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    ASSERT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE4);
    EXPECT_FALSE(record_.created);

    // Without the dialog shown the source still cannot work: it shows it and says so.
    ui.ShowUI = FALSE;
    EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_CHECKSTATUS);
    EXPECT_EQ(TW_BOOL{ui.ShowUI}, TRUE);
    EXPECT_TRUE(record_.shown);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    ASSERT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);

    EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_SUCCESS);
    EXPECT_EQ(record_.scanButton, "OK");
    app_.DataSource()->StartScan(); // the OK button closes; no scan starts
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    ASSERT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);

    record_.failCreate = true;
    ui.ShowUI = TRUE;
    EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_LOWMEMORY);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE4);
}

TEST_F(DataSourceTest, ProcessEventAndShutdown) {
    MSG message{};
    message.message = WM_KEYDOWN;
    TW_EVENT event{};
    event.pEvent = &message;
    EXPECT_EQ(call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    open();
    message.message = WM_QUERYENDSESSION;
    EXPECT_EQ(call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(app_.DataSource(), nullptr);
    TW_UINT32 group = 0;
    EXPECT_EQ(call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADPROTOCOL);
}

TEST_F(DataSourceTest, CapabilityFailuresReachTheStatus) {
    open();
    TW_CAPABILITY cap{};
    cap.Cap = ICAP_ROTATION;
    EXPECT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADCAP);
    cap.Cap = ICAP_PHYSICALWIDTH;
    EXPECT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADVALUE);
    TW_UINT32 five = 5;
    cap.Cap = ICAP_PIXELTYPE;
    cap.ConType = TWON_ONEVALUE;
    cap.hContainer = CreateOneValue(TWTY_UINT16, &five);
    EXPECT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADVALUE);
    GlobalFree(cap.hContainer);
    cap.hContainer = nullptr;
    ASSERT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
    EXPECT_EQ(ReadUInt16(cap.hContainer), TWPT_RGB);
    GlobalFree(cap.hContainer);
}

TEST_F(DataSourceTest, SetupTransfersBeforeAnyJob) {
    open();
    TW_SETUPMEMXFER mem{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{mem.MinBufSize}, 1024u);
    EXPECT_EQ(TW_UINT32{mem.MaxBufSize}, 0xFC00u);
    EXPECT_EQ(TW_UINT32{mem.Preferred}, 0xFC00u);

    TW_SETUPFILEXFER file{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, &file), TWRC_SUCCESS);
    EXPECT_NE(std::string(file.FileName).find("KQ330.bmp"), std::string::npos);
    EXPECT_EQ(TW_UINT16{file.Format}, TWFF_BMP);

    fs::path dir = fs::temp_directory_path() / ("sd_ds_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string target = (dir / "page.bmp").string();
    std::string missing = (dir / "missing" / "page.bmp").string();
    std::strcpy(file.FileName, missing.c_str());
    EXPECT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &file), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADVALUE);
    std::strcpy(file.FileName, target.c_str());
    file.Format = TWFF_TIFF;
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &file), TWRC_SUCCESS);
    TW_SETUPFILEXFER got{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &got), TWRC_SUCCESS);
    EXPECT_EQ(std::string(got.FileName), target);
    EXPECT_EQ(TW_UINT16{got.Format}, TWFF_TIFF);
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, &got), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT16{got.Format}, TWFF_BMP);
    fs::remove_all(dir);
}

TEST_F(DataSourceTest, ImageLayoutIsTheDialogsScanAreaInInches) {
    open();
    record_.area = CScanArea{600, 300, 1200, 2400, 300, 0, 0};
    enable();
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    TW_FRAME f = layout.Frame;
    EXPECT_EQ(CFix32(f.Left).ToFloat(), 1.0f);
    EXPECT_EQ(CFix32(f.Top).ToFloat(), 2.0f);
    EXPECT_EQ(CFix32(f.Right).ToFloat(), 5.0f);
    EXPECT_EQ(CFix32(f.Bottom).ToFloat(), 10.0f);
    EXPECT_EQ(TW_UINT32{layout.PageNumber}, 1u);
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADPROTOCOL);
}

// ---- scans and transfers ------------------------------------------------------------------------

TEST_F(DataSourceTest, MemoryTransferDeliversTheServersPageInEachColourMode) {
    struct Row {
        const char* why;
        int colorMode;
        TW_UINT16 pixelType, bits;
        unsigned room;
    } rows[] = {
        {"colour, strips of several rows", 0, TWPT_RGB, 24, 4096},
        {"grey, a room smaller than one row", 1, TWPT_GRAY, 8, 100},
        {"black and white, one big strip", 2, TWPT_BW, 1, 65536},
    };
    const Page page = makePage(123, 37);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        server_.addPlatenPage(page);
        ASSERT_EQ(scan(row.colorMode), CDataSource::STATE6);
        TW_IMAGEINFO info{};
        ASSERT_EQ(call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(TW_INT32{info.ImageWidth}, 123);
        EXPECT_EQ(TW_INT32{info.ImageLength}, 37);
        EXPECT_EQ(TW_INT16{info.PixelType}, static_cast<TW_INT16>(row.pixelType));
        EXPECT_EQ(TW_INT16{info.BitsPerPixel}, static_cast<TW_INT16>(row.bits));
        EXPECT_EQ(TW_INT16{info.SamplesPerPixel}, row.bits == 24 ? 3 : 1);
        EXPECT_EQ(CFix32(info.XResolution).Whole(), 300);
        TW_SETUPMEMXFER mem{};
        ASSERT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
        unsigned rowBytes = static_cast<unsigned>(scanserver::rowBytes(123, row.colorMode));
        EXPECT_EQ(TW_UINT32{mem.MinBufSize}, rowBytes);
        EXPECT_EQ(TW_UINT32{mem.Preferred}, rowBytes * (65535 / rowBytes));

        TW_UINT16 last = 0;
        std::vector<uint8_t> got = memoryTransfer(row.room, &last, rowBytes, row.bits);
        EXPECT_EQ(last, TWRC_XFERDONE);
        EXPECT_EQ(got, scanserver::pageBytes(page, row.colorMode));
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE7);
        int count = 9;
        ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        EXPECT_TRUE(record_.messages.empty()) << record_.messages.front();
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
    EXPECT_EQ(commands(), (std::vector<std::string>{"BEGIN_JOB",       "READY_BEGIN_JOB", "BEGIN_SCANPAGE",
                                                    "READY_SCANPAGE",  "BEGIN_GET_IMAGE", "GET_IMAGE",
                                                    "END_JOB",         "BEGIN_JOB",       "READY_BEGIN_JOB",
                                                    "BEGIN_SCANPAGE",  "READY_SCANPAGE",  "BEGIN_GET_IMAGE",
                                                    "GET_IMAGE",       "END_JOB",         "BEGIN_JOB",
                                                    "READY_BEGIN_JOB", "BEGIN_SCANPAGE",  "READY_SCANPAGE",
                                                    "BEGIN_GET_IMAGE", "GET_IMAGE",       "END_JOB"}));
}

TEST_F(DataSourceTest, NativeTransferHandsOverABottomUpDib) {
    const Page page = makePage(5, 3);
    server_.addPlatenPage(page);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE7);
    {
        GlobalPtrGuard lock(handle);
        BITMAPINFOHEADER header;
        std::memcpy(&header, lock.Get(), sizeof header);
        EXPECT_EQ(header.biWidth, 5);
        EXPECT_EQ(header.biHeight, 3);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biXPelsPerMeter, 11811); // 300 dpi
        for (int y = 0; y < 3; ++y) {
            const uint8_t* row = DibRowAddress(lock.Get(), y);
            for (int x = 0; x < 5; ++x) {
                SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
                const uint8_t* rgb = &page.rgb[(static_cast<size_t>(y) * 5 + x) * 3];
                EXPECT_EQ(row[x * 3 + 0], rgb[2]); // blue first
                EXPECT_EQ(row[x * 3 + 1], rgb[1]);
                EXPECT_EQ(row[x * 3 + 2], rgb[0]);
            }
        }
    }
    GlobalFree(handle);
    int count = 9;
    ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
}

TEST_F(DataSourceTest, FileTransferWritesABmpFile) {
    const Page page = makePage(7, 4);
    server_.addPlatenPage(page);
    ASSERT_EQ(scan(1), CDataSource::STATE6);
    int announced = 0;
    ASSERT_EQ(pending(MSG_GET, &announced), TWRC_SUCCESS);
    EXPECT_EQ(announced, 1); // asking does not give the page up
    fs::path path = fs::temp_directory_path() / ("sd_ds_file_" + std::to_string(getpid()) + ".bmp");
    TW_SETUPFILEXFER setup{};
    std::strcpy(setup.FileName, path.string().c_str());
    setup.Format = TWFF_BMP;
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    ASSERT_EQ(call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    const unsigned rowBytes = 8; // 7 grey pixels, DWORD-aligned
    const unsigned bitsOffset = 54 + 256 * 4;
    ASSERT_EQ(file.size(), bitsOffset + rowBytes * 4);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    uint32_t size = 0, offset = 0;
    std::memcpy(&size, &file[2], 4);
    std::memcpy(&offset, &file[10], 4);
    EXPECT_EQ(size, file.size());
    EXPECT_EQ(offset, bitsOffset);
    EXPECT_EQ(file[54 + 255 * 4], 255); // the grey ramp ends in white
    const std::vector<uint8_t> grey = scanserver::pageBytes(page, 1);
    for (unsigned y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        const uint8_t* fileRow = &file[bitsOffset + (3 - y) * rowBytes]; // bottom-up
        EXPECT_TRUE(std::equal(fileRow, fileRow + 7, grey.begin() + y * 7));
    }
}

// How often a job looked at the windows: the message loops' idle point, where a display's input is
// taken and its pictures drawn (a round trip to the display each time on a person's desktop).
unsigned gWindowLooks = 0;
void countWindowLook() {
    ++gWindowLooks;
}

TEST_F(DataSourceTest, APageIsTakenAsItComesNotALookAtTheWindowsForEachChunk) {
    // A 300-dpi A4 colour page, 25 MB: its bytes are taken as fast as the network gives them, and
    // the windows are looked at now and then while they come, not once or twice for each chunk of
    // a strip (tens of thousands of looks, each a display's round trip on a person's desktop).
    const Page page = makePage(2550, 3300);
    const size_t pageBytes = static_cast<size_t>(2550) * 3 * 3300;
    server_.addPlatenPage(page);
    struct Row {
        const char* why;
        bool transfer;                // a scan's transfer, ended by MSG_ENDXFER
        std::function<size_t()> read; // answers the bytes of page taken
    } rows[] = {
        {"prescan", false,
         [&] {
             open();
             record_.area.colorMode = 0;
             record_.area.resolution = 300;
             enable();
             HGLOBAL dib = app_.DataSource()->Prescan();
             if (dib == nullptr)
                 return size_t{0};
             GlobalFree(dib);
             return pageBytes;
         }},
        {"native transfer", true,
         [&] {
             if (scan(0) != CDataSource::STATE6)
                 return size_t{0};
             TW_HANDLE handle = nullptr;
             const TW_UINT16 rc = call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
             if (handle != nullptr)
                 GlobalFree(handle);
             return rc == TWRC_XFERDONE ? pageBytes : 0;
         }},
        {"memory transfer, one row a call", true,
         [&] {
             if (scan(0) != CDataSource::STATE6)
                 return size_t{0};
             TW_UINT16 last = 0;
             const size_t bytes = memoryTransfer(2550 * 3, &last).size();
             return last == TWRC_XFERDONE ? bytes : 0;
         }},
        {"file transfer", true,
         [&] {
             if (scan(0) != CDataSource::STATE6)
                 return size_t{0};
             const fs::path path = data_ / "page.bmp";
             TW_SETUPFILEXFER setup{};
             std::strcpy(setup.FileName, path.string().c_str());
             setup.Format = TWFF_BMP;
             if (call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS)
                 return size_t{0};
             const TW_UINT16 rc = call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
             std::error_code ec;
             const auto written = fs::file_size(path, ec);
             fs::remove(path, ec);
             return rc == TWRC_XFERDONE && written >= pageBytes ? pageBytes : 0;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        gWindowLooks = 0;
        sdui::setIdleHook(&countWindowLook);
        const auto started = std::chrono::steady_clock::now();
        const size_t bytes = row.read();
        const auto took = std::chrono::steady_clock::now() - started;
        sdui::setIdleHook(nullptr);
        EXPECT_EQ(bytes, pageBytes);
        EXPECT_TRUE(record_.messages.empty()) << record_.messages.front();
        // A look every 16 KB would still be a look every few milliseconds of a fast page; reading
        // it a chunk at a time between looks costs some 50,000.
        EXPECT_LT(gWindowLooks, pageBytes / 16384)
            << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        if (row.transfer) {
            int count = 9;
            EXPECT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        }
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

TEST_F(DataSourceTest, FeederScanCountsPagesUntilTheStackIsEmpty) {
    server_.addFeederPage(makePage(16, 4));
    server_.addFeederPage(makePage(16, 4));
    ASSERT_EQ(scan(2, 1), CDataSource::STATE6);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        TW_UINT16 last = 0;
        std::vector<uint8_t> got = memoryTransfer(4096, &last);
        EXPECT_EQ(last, TWRC_XFERDONE);
        EXPECT_EQ(got.size(), 2u * 4);
        int count = 9;
        ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        EXPECT_EQ(count, page == 0 ? -1 : 0);
        EXPECT_EQ(app_.DataSource()->State(), page == 0 ? CDataSource::STATE6 : CDataSource::STATE5);
    }
    EXPECT_TRUE(record_.messages.empty()); // the empty stack is no failure
    EXPECT_EQ(commands().back(), "END_JOB");
}

TEST_F(DataSourceTest, ACancelPressedAfterAFeederPageStopsTheJobBeforeTheNextPageIsAsked) {
    // The person presses Cancel while a feeder page ends: the press waits in the windows until the
    // job next looks at them, and a page's bytes are read without a look for each chunk. The job
    // looks before it asks the scanner for the next page: no sheet is fed only to be dropped.
    struct Row {
        const char* why;
        unsigned room; // the application's strip: the whole page, or one row of it
        TW_UINT16 last;
    } rows[] = {
        {"page read whole", 4096, TWRC_XFERDONE},
        {"page ended after its first row", 16 * 3, TWRC_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_NO_FATAL_FAILURE(startWithThreeFeederPages(server));
        open();
        app_.DataSource()->Settings().httpPort = server.port();
        app_.DataSource()->Settings().paperPlace = 1;
        app_.DataSource()->Settings().colorMode = 0;
        record_.area.paperPlace = 1;
        record_.area.colorMode = 0;
        record_.messages.clear();
        enable();
        app_.DataSource()->StartScan();
        ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
        TW_IMAGEMEMXFER xfer{};
        std::vector<uint8_t> buffer(row.room);
        xfer.Memory.Length = row.room;
        xfer.Memory.TheMem = buffer.data();
        ASSERT_EQ(call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), row.last);
        const size_t sentBeforeCancel = commandsOf(server).size();
        bool pressed = false;
        sdui::ScriptedUser::whenIdle([&](HWND) {
            pressed = true;
            app_.DataSource()->Job()->Cancel();
        });
        int count = 9;
        ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        sdui::ScriptedUser::reset();
        EXPECT_TRUE(pressed);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        EXPECT_TRUE(record_.messages.empty()); // a cancel shows nothing
        const std::vector<std::string> sent = commandsOf(server);
        for (size_t i = sentBeforeCancel; i < sent.size(); ++i)
            EXPECT_TRUE(sent[i] == "CANCEL_SCANPAGE" || sent[i] == "CANCEL_GET_IMAGE" || sent[i] == "END_JOB")
                << sent[i] << " sent after Cancel";
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "END_JOB");
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        server.stop();
    }
}

// The transfer window's Cancel pressed from a timer: the press reaches the job only when a transfer
// window is up to take it; otherwise it falls on nothing.
DialogRecord* gPressRecord = nullptr;
bool gPressLanded = false;
void CALLBACK pressTheTransferWindowsCancel(HWND, UINT, UINT_PTR id, DWORD) {
    if (id != 0)
        KillTimer(nullptr, id);
    DialogRecord* record = gPressRecord;
    gPressLanded = record != nullptr && record->progressUp > 0 && record->job != nullptr;
    if (gPressLanded)
        record->job->Cancel();
}

TEST_F(DataSourceTest, TheTransferWindowStaysBetweenFeederPagesAndItsCancelThenStopsTheNextPage) {
    // Three feeder pages at full speed. Between two pages (the application saves the last one) the
    // transfer window stays up, also after a page the application ended early; its Cancel pressed
    // then stops the job before anything of the next page is asked for, whether the press is worked
    // at once or waits in the queue until the next transfer looks at the windows.
    struct Row {
        const char* why;
        unsigned room; ///< the application's strip: the whole page, or one row of it
        TW_UINT16 last;
        bool queued; ///< the press waits in the queue
    } rows[] = {
        {"pages read whole, the press worked at once", 4096, TWRC_XFERDONE, false},
        {"pages read whole, the press waiting in the queue", 4096, TWRC_XFERDONE, true},
        {"pages ended after their first row, the press waiting in the queue", 16 * 3, TWRC_SUCCESS, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server;
        ASSERT_NO_FATAL_FAILURE(startWithThreeFeederPages(server));
        enableOn(server);
        app_.DataSource()->Settings().paperPlace = 1;
        record_.area.paperPlace = 1;
        app_.DataSource()->StartScan();
        ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
        std::vector<uint8_t> buffer(row.room);
        TW_IMAGEMEMXFER xfer{};
        for (int page = 1; page <= 2; ++page) {
            SCOPED_TRACE(page);
            xfer = TW_IMAGEMEMXFER{};
            xfer.Memory.Length = row.room;
            xfer.Memory.TheMem = buffer.data();
            ASSERT_EQ(call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), row.last);
            int count = 9;
            ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
            ASSERT_EQ(count, -1);
            EXPECT_EQ(record_.progressUp, 1)
                << "no transfer window between two pages: a press falls on nothing";
        }
        const std::size_t sentBeforeCancel = commandsOf(server).size();
        gPressRecord = &record_;
        gPressLanded = false;
        if (row.queued) {
            SetTimer(nullptr, 0, 1, &pressTheTransferWindowsCancel);
            std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the press is due
        } else {
            pressTheTransferWindowsCancel(nullptr, 0, 0, 0);
        }
        xfer = TW_IMAGEMEMXFER{};
        xfer.Memory.Length = row.room;
        xfer.Memory.TheMem = buffer.data();
        EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_CANCEL);
        gPressRecord = nullptr;
        EXPECT_TRUE(gPressLanded) << "the press fell on nothing";
        int count = 9;
        ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
        EXPECT_EQ(record_.progressUp, 0);
        EXPECT_TRUE(record_.messages.empty()); // a cancel shows nothing
        EXPECT_EQ(server.requests("GET_IMAGE").size(), 2u) << "the third page was read";
        const std::vector<std::string> sent = commandsOf(server);
        for (std::size_t i = sentBeforeCancel; i < sent.size(); ++i)
            EXPECT_TRUE(sent[i] == "CANCEL_SCANPAGE" || sent[i] == "END_JOB")
                << sent[i] << " sent after Cancel";
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "END_JOB");
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        EXPECT_EQ(commandsOf(server).size(), sent.size()) << "the job was ended again at close";
        server.stop();
    }
}

TEST_F(DataSourceTest, FailedScansShowTheirMessageAndLeaveNoJob) {
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
        int authentic;
        std::string message; // "" when none is shown
    };
    auto refused = [](int result, int status, int recover) {
        Reply r;
        r.result = result;
        r.status = status;
        r.recover = recover;
        return r;
    };
    Reply http500;
    http500.httpStatus = 500;
    Row rows[] = {
        {"server result with its own text", "BEGIN_JOB", refused(16409, 0, 0), 0,
         "原稿送り装置に原稿をセットしてください。"},
        {"service in use", "BEGIN_SCANPAGE", refused(16420, 0x10050100, 0), 0,
         "スキャンに失敗しました。\nプリンターのスキャンサービスは現在使用中です。"},
        {"server not running", "READY_BEGIN_JOB", refused(-1, -195, 0), 0,
         "サーバーが起動していない、もしくは起動中です。"},
        {"unknown result with its status", "BEGIN_GET_IMAGE", refused(77, 5, 0), 0,
         "サーバーでエラーが発生しました。（77、5)"},
        {"device needs authentication", nullptr, Reply{}, 1,
         "プリンタが認証設定されているため、クライアントからのスキャンは行えません。"},
        {"an HTTP failure is not silent", "BEGIN_JOB", http500, 0, "ネットワーク異常が発生しました。 (500)"},
        {"a result without a text of its own is not silent", "READY_SCANPAGE", refused(16407, 3, 0), 0,
         "サーバーでエラーが発生しました。（16407、3)"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.why);
        record_.messages.clear();
        server_.addPlatenPage(makePage(8, 2));
        server_.setScanAuthentic(row.authentic);
        if (row.command)
            server_.script(row.command, row.reply);
        EXPECT_EQ(scan(0), CDataSource::STATE5);
        EXPECT_EQ(app_.DataSource()->Job(), nullptr);
        EXPECT_TRUE(record_.enabled);
        ASSERT_EQ(record_.messages.size(), 1u);
        EXPECT_EQ(record_.messages[0], row.message);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    }
}

TEST_F(DataSourceTest, DroppedConnectionDuringTheImage) {
    const Page page = makePage(64, 16);
    server_.addPlatenPage(page);
    Reply drop;
    drop.cut = Cut::DropMidBody;
    drop.cutAfter = 100;
    server_.script("GET_IMAGE", drop);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_UINT16 last = 0;
    memoryTransfer(64 * 3, &last);
    EXPECT_EQ(last, TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_OPERATIONERROR);
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.discarded, 1);
}

TEST_F(DataSourceTest, ShortImageAnswerIsADataMismatch) {
    server_.addPlatenPage(makePage(64, 16));
    Reply shortBody;
    shortBody.cut = Cut::ShortBody;
    shortBody.cutAfter = 64 * 3 * 2; // two rows of sixteen
    server_.script("GET_IMAGE", shortBody);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_UINT16 last = 0;
    std::vector<uint8_t> got = memoryTransfer(64 * 3, &last);
    EXPECT_EQ(last, TWRC_FAILURE);
    EXPECT_EQ(got.size(), 64u * 3 * 2);
    // An answer with fewer image bytes than its Y_DATA_BYTE contradicts itself: the protocol's
    // data-mismatch message, not a cancel at the server.
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.messages[0], "CGIとの通信エラー(データ過不足)");
}

TEST_F(DataSourceTest, CancelWhileWaitingForThePage) {
    server_.addPlatenPage(makePage(8, 2));
    Reply notReady;
    notReady.notReady = true;
    server_.script("READY_SCANPAGE", notReady);
    server_.script("READY_SCANPAGE", notReady);
    // Each readiness answer restores the window's text: the first is the server job's, the second
    // the page's first "not ready".
    record_.cancelOnRestore = 2;
    EXPECT_EQ(scan(0), CDataSource::STATE5);
    EXPECT_TRUE(record_.messages.empty()); // a cancel shows nothing
    EXPECT_EQ(commands(), (std::vector<std::string>{"BEGIN_JOB", "READY_BEGIN_JOB", "BEGIN_SCANPAGE",
                                                    "READY_SCANPAGE", "CANCEL_SCANPAGE", "END_JOB"}));
}

TEST_F(DataSourceTest, CancelWhileWaitingForTheServerJob) {
    server_.addPlatenPage(makePage(8, 2));
    Reply notReady;
    notReady.notReady = true;
    server_.script("READY_BEGIN_JOB", notReady);
    record_.cancelAtStart = true;
    EXPECT_EQ(scan(0), CDataSource::STATE5);
    EXPECT_TRUE(record_.messages.empty());
    // The server job is cancelled, not ended.
    EXPECT_EQ(commands(), (std::vector<std::string>{"BEGIN_JOB", "READY_BEGIN_JOB", "CANCEL_BEGIN_JOB"}));
    EXPECT_EQ(record_.cancelNoticesShown, 1); // shown while the cancel ran, and gone
    EXPECT_FALSE(record_.cancelNoticeUp);
}

TEST_F(DataSourceTest, AServerThatIsNeverReadyIsAskedAfterEachPauseUntilCancel) {
    // The job decides when it asks again: never sooner than the pause after the last answer. The
    // server notes when each request came, so the check holds however slowly a busy machine runs
    // the job; Cancel is pressed after a few rounds, not after a fixed time.
    constexpr DWORD kPauseMs = 80;
    constexpr size_t kRounds = 3;
    struct Row {
        const char* why;
        const char* command;
        Reply reply;
        bool transfer;                     // the wait happens in the memory transfer
        std::vector<std::string> lastSent; // the commands that end the job after the cancel
    } rows[] = {
        {"server job not ready", "READY_BEGIN_JOB", everyTime(-1, true, 0, 0), false, {"CANCEL_BEGIN_JOB"}},
        {"page not ready",
         "READY_SCANPAGE",
         everyTime(-1, true, 0, 0),
         false,
         {"CANCEL_SCANPAGE", "END_JOB"}},
        {"device stopping",
         "READY_SCANPAGE",
         everyTime(2, false, 0, 0),
         false,
         {"CANCEL_SCANPAGE", "END_JOB"}},
        {"refused with recovery", "READY_BEGIN_JOB", everyTime(-1, false, 16400, 1), false, {}},
        {"image without data yet",
         "GET_IMAGE",
         everyTime(-1, true, 0, 0),
         true,
         {"CANCEL_GET_IMAGE", "END_JOB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScanServer server; // a fresh one: the repeated answer stays with the server
        ASSERT_TRUE(server.start(0));
        server.addPlatenPage(makePage(8, 2));
        server.script(row.command, row.reply);
        enableOn(server, kPauseMs);
        gTimedCancel = TimedCancel{&record_, &server, row.command, kRounds,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(60)};
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, &pressCancelOnTimer);
        app_.DataSource()->StartScan();
        if (row.transfer) {
            ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
            TW_UINT16 last = 0;
            memoryTransfer(64, &last);
            EXPECT_EQ(last, TWRC_CANCEL);
        }
        KillTimer(nullptr, timer);
        ASSERT_TRUE(gTimedCancel.pressed) << "the job ended before Cancel was pressed";
        EXPECT_GE(gTimedCancel.askedBeforeCancel, kRounds) << "asked again while not ready";
        const auto asked = server.requests(row.command);
        EXPECT_LE(asked.size(), gTimedCancel.askedBeforeCancel + 1) << "Cancel ends the asking";
        for (size_t i = 1; i < asked.size(); ++i)
            EXPECT_GE(asked[i].received - asked[i - 1].received, std::chrono::milliseconds(kPauseMs))
                << "request " << i << " was asked without a pause";
        expectEndedAsCancel(server, row.lastSent);
        ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
        server.stop();
    }
}

TEST_F(DataSourceTest, RecoverableRefusalIsAskedAgain) {
    const Page page = makePage(8, 2);
    server_.addPlatenPage(page);
    Reply busy;
    busy.result = 16400;
    busy.recover = 1;
    server_.script("READY_BEGIN_JOB", busy);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    EXPECT_EQ(server_.requests("READY_BEGIN_JOB").size(), 2u);
    // The refusal's text stood in the progress dialog's status line while it was asked again.
    ASSERT_FALSE(record_.statusLines.empty());
    EXPECT_EQ(record_.statusLines.front(), "サーバーでエラーが発生しました。（16400、0)");
    EXPECT_EQ(record_.statusLines.back(), ""); // cleared once the server was ready
    TW_UINT16 last = 0;
    EXPECT_EQ(memoryTransfer(4096, &last), scanserver::pageBytes(page, 0));
    EXPECT_TRUE(record_.messages.empty());
}

TEST_F(DataSourceTest, ScannerListAndPrescan) {
    server_.setScanners({"Scanner-1", "Scanner 2"});
    const Page page = makePage(6, 3);
    server_.addPlatenPage(page);
    open();
    record_.area.colorMode = 1;
    record_.area.resolution = 150;
    enable();
    {
        CScanJob lister(app_.DataSource(), false);
        std::vector<std::string> names;
        EXPECT_EQ(lister.GetIitList(&names), 0);
        EXPECT_EQ(names, (std::vector<std::string>{"Scanner-1", "Scanner 2"}));
    }
    HGLOBAL dib = app_.DataSource()->Prescan();
    ASSERT_NE(dib, nullptr);
    EXPECT_NE(app_.DataSource()->Job(), nullptr); // kept for the scan that follows
    EXPECT_TRUE(record_.enabled);
    {
        GlobalPtrGuard lock(dib);
        BITMAPINFOHEADER header;
        std::memcpy(&header, lock.Get(), sizeof header);
        EXPECT_EQ(header.biWidth, 6);
        EXPECT_EQ(header.biHeight, 3);
        EXPECT_EQ(header.biBitCount, 8);
        const std::vector<uint8_t> grey = scanserver::pageBytes(page, 1);
        for (unsigned y = 0; y < 3; ++y) {
            SCOPED_TRACE(y);
            // A prescan image holds its first row at the start of the bits.
            const uint8_t* row = DibBits(lock.Get()) + y * 8;
            EXPECT_TRUE(std::equal(row, row + 6, grey.begin() + y * 6));
        }
    }
    GlobalFree(dib);
    CFix32 resolution = app_.DataSource()->Caps().XResolution();
    EXPECT_EQ(resolution.Whole(), 150);
}

TEST_F(DataSourceTest, UnreachableServer) {
    open();
    enable();
    const uint16_t port = server_.port();
    server_.stop(); // nothing listens on the port any more
    app_.DataSource()->Settings().httpPort = port;
    CScanJob lister(app_.DataSource(), false);
    std::vector<std::string> names;
    EXPECT_EQ(lister.GetIitList(&names), CScanJob::kConnection);
    EXPECT_TRUE(names.empty());
    lister.ShowError();
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.messages[0], "サーバーへの接続に失敗しました。 (12029)");
}

TEST_F(DataSourceTest, CancelDuringTheTransfer) {
    server_.addPlatenPage(makePage(64, 16));
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    record_.cancelAtBytes = 64 * 3 * 4;
    TW_UINT16 last = 0;
    std::vector<uint8_t> got = memoryTransfer(64 * 3, &last);
    EXPECT_EQ(last, TWRC_CANCEL);
    EXPECT_EQ(got.size(), 64u * 3 * 4); // the cancelled strip reports no bytes
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(app_.DataSource()->Job(), nullptr);
    EXPECT_TRUE(record_.messages.empty());
    std::vector<std::string> sent = commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "CANCEL_GET_IMAGE");
    EXPECT_EQ(sent.back(), "END_JOB");
}

TEST_F(DataSourceTest, TransferCutFromAHeldPrescanImageSendsNothing) {
    // A 10 x 4 colour prescan image, rows top-down in memory; the scan area is 4 x 2 at (3, 1).
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 10;
    header.biHeight = 4;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const unsigned dibRow = 32;
    record_.prescanDib = GlobalAlloc(GHND, 40 + dibRow * 4);
    {
        GlobalPtrGuard lock(record_.prescanDib);
        std::memcpy(lock.Get(), &header, 40);
        auto* bits = lock.As<uint8_t>() + 40;
        for (unsigned i = 0; i < dibRow * 4; ++i)
            bits[i] = static_cast<uint8_t>(i);
    }
    record_.area = CScanArea{1, 3, 4, 2, 300, 0, 0};
    open();
    enable();
    app_.DataSource()->StartScan();
    ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
    TW_SETUPMEMXFER mem{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{mem.Preferred}, 12u); // one row of the area
    TW_UINT16 last = 0;
    std::vector<uint8_t> got = memoryTransfer(4096, &last);
    EXPECT_EQ(last, TWRC_XFERDONE);
    std::vector<uint8_t> expected;
    for (unsigned y = 1; y <= 2; ++y)
        for (unsigned b = 0; b < 12; ++b)
            expected.push_back(static_cast<uint8_t>(y * dibRow + 9 + b));
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(server_.requests().empty());
    int count = 9;
    ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_NE(app_.DataSource()->Job(), nullptr); // kept for further transfers from the image
}

TEST_F(DataSourceTest, ServerPortComesFromTheProfile) {
    const std::string profile = CTwainSrcApp::ProfileName();
    EXPECT_NE(profile.find("Lumora Hub"), std::string::npos);
    EXPECT_NE(profile.find("netsource.INI"), std::string::npos);
    ASSERT_TRUE(WritePrivateProfileStringA("Debug", "http port", std::to_string(server_.port()).c_str(),
                                           profile.c_str()));
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_SUCCESS);
    EXPECT_EQ(app_.DataSource()->Settings().httpPort, server_.port());
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    // Without the key the string table's port 80 is used.
    ASSERT_TRUE(WritePrivateProfileStringA("Debug", "http port", nullptr, profile.c_str()));
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_), TWRC_SUCCESS);
    EXPECT_EQ(app_.DataSource()->Settings().httpPort, 80);
}

TEST_F(DataSourceTest, MagnificationAndPaperSizeIndex) {
    open();
    CDataSource& ds = *app_.DataSource();
    struct Row {
        const char* why;
        int kind, step, zoom, automatic;
        int percent, outputSize;
    } rows[] = {
        {"same size", 0, 3, 250, 7, 100, 0},     {"first fixed step", 1, 0, 0, 0, 50, 0},
        {"last fixed step", 1, 6, 0, 0, 141, 0}, {"a step outside the list is same size", 1, 7, 0, 0, 100, 0},
        {"zoom", 2, 0, 173, 0, 173, 0},          {"automatic output size", 3, 0, 0, 12, 0, 12},
        {"unknown kind", 9, 0, 0, 12, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ds.SetMagnification(row.kind, row.step, row.zoom, row.automatic);
        EXPECT_EQ(ds.Settings().magnification, row.percent);
        EXPECT_EQ(ds.Settings().outputSize, row.outputSize);
    }
    for (auto [size, index] : {std::pair{2, -1}, {3, 0}, {28, 25}, {29, -1}}) {
        ds.Settings().inputMediumSize = size;
        EXPECT_EQ(ds.GetPaperSizeIndex(), index) << size;
    }
}

TEST_F(DataSourceTest, FailedFileTransferLeavesNoFile) {
    server_.addPlatenPage(makePage(16, 8));
    Reply shortBody;
    shortBody.cut = Cut::ShortBody;
    shortBody.cutAfter = 16 * 3;
    server_.script("GET_IMAGE", shortBody);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    fs::path path = data_ / "page.bmp";
    TW_SETUPFILEXFER setup{};
    std::strcpy(setup.FileName, path.string().c_str());
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_OPERATIONERROR);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.discarded, 1);
    // The server job was given up and ended.
    std::vector<std::string> sent = commands();
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
              (std::vector<std::string>{"CANCEL_GET_IMAGE", "END_JOB"}));
}

TEST_F(DataSourceTest, CancelledNativeTransferEndsTheJob) {
    server_.addPlatenPage(makePage(16, 8));
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    record_.cancelAtBytes = 16 * 3 * 2;
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_CANCEL);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(app_.DataSource()->Job(), nullptr);
    EXPECT_TRUE(record_.messages.empty());
}

TEST_F(DataSourceTest, ResetOfPendingTransfersReturnsToState5) {
    server_.addFeederPage(makePage(16, 4));
    server_.addFeederPage(makePage(16, 4));
    ASSERT_EQ(scan(0, 1), CDataSource::STATE6);
    record_.enabled = false;
    int count = 9;
    ASSERT_EQ(pending(MSG_RESET, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
    EXPECT_EQ(app_.DataSource()->Job(), nullptr);
    EXPECT_TRUE(record_.enabled);
    EXPECT_EQ(commands().back(), "END_JOB");
}

TEST_F(DataSourceTest, ResetOfPendingTransfersOutsideStates6And7IsASequenceError) {
    int count = 9;
    open(); // state 4
    EXPECT_EQ(pending(MSG_RESET, &count), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE4);
    enable(); // state 5
    EXPECT_EQ(pending(MSG_RESET, &count), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    EXPECT_EQ(app_.DataSource()->State(), CDataSource::STATE5);
}

TEST_F(DataSourceTest, StandardPaperSizesHaveTheirRealSize) {
    struct Row {
        const char* why;
        int index, dpi, width, height;
    } rows[] = {
        {"A4 portrait at 300 dpi", 2, 300, 2480, 3508},
        {"A3 at 200 dpi", 0, 200, 2339, 3307},
        {"A4 landscape swaps the sides", 1, 300, 3508, 2480},
        {"Letter portrait at 600 dpi", 22, 600, 5100, 6600},
        {"11x17 at 400 dpi", 25, 400, 4400, 6800},
        {"no standard size below the table", -1, 300, 0, 0},
        {"no standard size above the table", 26, 300, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(PaperWidthToPixel(row.index, row.dpi), row.width);
        EXPECT_EQ(PaperHeightToPixel(row.index, row.dpi), row.height);
    }
}

TEST_F(DataSourceTest, RangeCapabilitiesRefuseValuesOffTheirRangeOrStep) {
    open();
    struct Row {
        const char* why;
        TW_UINT16 cap;
        double value;
        bool accepted;
    } rows[] = {
        {"resolution inside its range", ICAP_XRESOLUTION, 300, true},
        {"resolution above 800", ICAP_XRESOLUTION, 801, false},
        {"resolution below 4", ICAP_XRESOLUTION, 3, false},
        {"resolution between two steps", ICAP_XRESOLUTION, 300.5, false},
        {"brightness at its lower bound", ICAP_BRIGHTNESS, -100, true},
        {"brightness past its upper bound", ICAP_BRIGHTNESS, 100.5, false},
        {"gamma on a tenth", ICAP_GAMMA, 2.2, true},
        {"gamma between tenths", ICAP_GAMMA, 2.25, false},
        {"gamma at its upper bound", ICAP_GAMMA, 10.0, true},
        {"threshold of 0 is below its range", ICAP_THRESHOLD, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TW_CAPABILITY cap{};
        cap.Cap = row.cap;
        ASSERT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
        TW_ONEVALUE before;
        std::memcpy(&before, GlobalLock(cap.hContainer), sizeof before);
        GlobalUnlock(cap.hContainer);
        GlobalFree(cap.hContainer);

        TW_UINT32 raw = CFix32(row.value).Raw();
        TW_CAPABILITY set{};
        set.Cap = row.cap;
        set.ConType = TWON_ONEVALUE;
        set.hContainer = CreateOneValue(TWTY_FIX32, &raw);
        const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set);
        GlobalFree(set.hContainer);
        EXPECT_EQ(rc, row.accepted ? TWRC_SUCCESS : TWRC_FAILURE);
        if (!row.accepted) {
            EXPECT_EQ(condition(), TWCC_BADVALUE);
        }

        TW_CAPABILITY after{};
        after.Cap = row.cap;
        ASSERT_EQ(call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &after), TWRC_SUCCESS);
        TW_ONEVALUE now;
        std::memcpy(&now, GlobalLock(after.hContainer), sizeof now);
        GlobalUnlock(after.hContainer);
        GlobalFree(after.hContainer);
        if (row.accepted) {
            EXPECT_EQ(TW_UINT32{now.Item}, raw);
        } else {
            EXPECT_EQ(TW_UINT32{now.Item}, TW_UINT32{before.Item}); // the old value stays
        }
    }
}

TEST_F(DataSourceTest, TheProxyLoginGoesToTheProxyOnly) {
    // The simulator stands in for the proxy: what the proxy receives is what it logs.
    server_.addPlatenPage(makePage(8, 2));
    open();
    CSourceSettings& s = app_.DataSource()->Settings();
    s.server = "scanner.invalid";
    s.enableProxy = 1;
    s.proxyName = "127.0.0.1";
    s.proxyPort = std::to_string(server_.port());
    s.enableAuth = 1;
    s.user = "proxyuser";
    s.password = "secret";
    std::vector<std::string> names;
    CScanJob lister(app_.DataSource(), false);
    lister.GetIitList(&names);
    ASSERT_FALSE(server_.requests().empty());
    for (const auto& request : server_.requests()) {
        // "proxyuser:secret" in base 64.
        EXPECT_EQ(request.header("Proxy-Authorization"), "Basic cHJveHl1c2VyOnNlY3JldA==");
        EXPECT_EQ(request.header("Authorization"), "");
    }
}

TEST_F(DataSourceTest, WithoutAProxyNoLoginLeavesTheSource) {
    server_.addPlatenPage(makePage(8, 2));
    open();
    CSourceSettings& s = app_.DataSource()->Settings();
    s.user = "proxyuser";
    s.password = "secret";
    s.enableAuth = 1; // a login kept from an earlier proxy, with the proxy now off
    std::vector<std::string> names;
    CScanJob lister(app_.DataSource(), false);
    EXPECT_EQ(lister.GetIitList(&names), 0);
    ASSERT_FALSE(server_.requests().empty());
    for (const auto& request : server_.requests()) {
        EXPECT_EQ(request.header("Authorization"), "");
        EXPECT_EQ(request.header("Proxy-Authorization"), "");
    }
}

TEST_F(DataSourceTest, NextFeederPageThatFailsToStart) {
    server_.addFeederPage(makePage(16, 4));
    server_.addFeederPage(makePage(16, 4));
    ASSERT_EQ(scan(2, 1), CDataSource::STATE6);
    TW_UINT16 last = 0;
    memoryTransfer(4096, &last);
    ASSERT_EQ(last, TWRC_XFERDONE);
    Reply refused;
    refused.result = 16420;
    refused.status = 0x10050E0F;
    server_.script("BEGIN_GET_IMAGE", refused);
    int count = 0;
    ASSERT_EQ(pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
    ASSERT_EQ(count, -1);
    TW_IMAGEMEMXFER xfer{};
    std::vector<uint8_t> buffer(64);
    xfer.Memory.Length = 64;
    xfer.Memory.TheMem = buffer.data();
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_OPERATIONERROR);
    ASSERT_EQ(record_.messages.size(), 1u);
    EXPECT_EQ(record_.messages[0], "スキャンに失敗しました。\n開いているカバーを閉じてください。");
}

TEST_F(DataSourceTest, TransferHandlersTraceTheirExits) {
    const std::string logPath = (data_ / "source.log").string();
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    server_.addPlatenPage(makePage(10, 2));
    open();
    TW_IMAGEMEMXFER early{};
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &early), TWRC_FAILURE);
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    TW_IMAGELAYOUT layout{};
    EXPECT_EQ(call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    ASSERT_EQ(call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_), TWRC_SUCCESS);
    ASSERT_EQ(scan(0), CDataSource::STATE6);
    TW_SETUPMEMXFER mem{};
    ASSERT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem), TWRC_SUCCESS);
    TW_UINT16 last = 0;
    memoryTransfer(30, &last); // one row a strip
    CloseLogFile();
    std::ifstream in(logPath);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"CDataSource::OnImageMemXfer(), 1.", "CDataSource::OnImageFileXfer(), 1.",
                             "CDataSource::OnImageLayout(), pTWMsg->MSG=[6].",
                             "MinBufSize = 30, MaxBufSize = 65520, Preferred = 65520",
                             "CDataSource::OnImageMemXfer(), (m_State == STATE6) = \"TRUE\".",
                             "CDataSource::OnImageMemXfer(), (m_State == STATE6) = \"FALSE\"."}) {
        SCOPED_TRACE(line);
        EXPECT_NE(log.find(line), std::string::npos);
    }
}

TEST_F(DataSourceTest, OneBitCutStartsAtTheLeftEdge) {
    // A 24 x 2 one-bit prescan image; the area is 10 pixels wide starting at pixel 3.
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 24;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 1;
    record_.prescanDib = GlobalAlloc(GHND, 40 + 8 + 2 * 4);
    {
        GlobalPtrGuard lock(record_.prescanDib);
        std::memcpy(lock.Get(), &header, 40);
        const uint8_t rows[8] = {
            0xB5, 0x3C, 0x0F, 0x00, // 10110101 00111100 00001111
            0x12, 0x34, 0x56, 0x00, // 00010010 00110100 01010110
        };
        std::memcpy(lock.As<uint8_t>() + 48, rows, sizeof rows);
    }
    record_.area = CScanArea{0, 3, 10, 2, 300, 0, 2};
    open();
    enable();
    app_.DataSource()->StartScan();
    ASSERT_EQ(app_.DataSource()->State(), CDataSource::STATE6);
    TW_UINT16 last = 0;
    std::vector<uint8_t> got = memoryTransfer(64, &last);
    EXPECT_EQ(last, TWRC_XFERDONE);
    // Each row: bits 3.. of the image row, two bytes for ten pixels.
    EXPECT_EQ(got, (std::vector<uint8_t>{0xA9, 0xE0, 0x91, 0xA2}));
}

TEST_F(DataSourceTest, ErrorTextsOfTransportFailures) {
    open();
    CScanJob job(app_.DataSource(), false);
    struct Row {
        const char* why;
        DWORD error;
        int status, result, recover;
        std::string text;
    } rows[] = {
        {"connection failed", 12029, 0, 0, 0, "サーバーへの接続に失敗しました。 (12029)"},
        {"timeout", 12002, 0, 16407, 0, "要求がタイムアウトになりました。 (12002)"},
        {"another network error", 12345, 0, 0, 0, "ネットワーク異常が発生しました。 (12345)"},
        {"no error at all", 0, 0, 0, 0, ""},
        {"empty feeder that recovers", 0, 0, 16409, 1, ""},
        {"cancelled at the server", 0, -197, -1, 0, "サーバーにてスキャンをキャンセルされました。"},
        {"server text swallows the result and shows the status", 0, 42, 1, 0, "パラメータエラーです。(42)"},
        {"status outside the table", 0, 3, 16420, 0, "サーバーでエラーが発生しました。（16420、3)"},
        {"a result the source has no text for shows its number", 0, 7, 12345, 0,
         "サーバーでエラーが発生しました。（12345、7)"},
        {"a result below the source's own strings never borrows one", 0, 0, 31, 0,
         "サーバーでエラーが発生しました。（31、0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(job.ErrorText(row.error, row.status, row.result, row.recover), row.text);
    }
}

} // namespace
} // namespace datasource_test
