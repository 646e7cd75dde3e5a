// The page's bytes: strips read from the server's image answer (or cut from the prescan image the
// dialog holds), and the whole page as a DIB in memory or as a BMP file.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanDialogLink.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CScannerHttpSession.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/core/TwainContainers.h"
#include "platform/memory/memory.h"

namespace {

// How often the read of an image works the windows (messages, a display's input and pictures, a
// scripted person's step) while its bytes come. Between two looks the job takes the bytes as fast
// as they come and waits for the next ones on the network alone.
constexpr std::chrono::milliseconds kLookWhileReading{50};

} // namespace

int CScanJob::ReadStripFromPrescan(void* buffer, unsigned room, unsigned* count) {
    HGLOBAL dib = m_pOwner->Dialog()->PrescanDib();
    GlobalPtrGuard lock(dib);
    if (lock.Get() == nullptr) {
        SetResult(kConnection);
        return 1;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, lock.Get(), sizeof header);
    unsigned dibRow = DibRowBytes(header);
    unsigned dibHeight = static_cast<unsigned>(std::abs(static_cast<long>(header.biHeight)));
    unsigned bits = header.biBitCount;
    unsigned width = m_nWidth, height = m_nHeight;
    unsigned rowBytes = width == 0 || height == 0 ? dibRow : bits == 1 ? (width + 7) / 8 : bits / 8 * width;
    if (width == 0 || height == 0)
        height = dibHeight;
    if (m_nRemaining == 0) {
        m_nRemaining = rowBytes * height;
        m_nStripCounter = 0;
        m_nDelivered = 0;
        if (m_pProgress)
            m_pProgress->SetProgress(0, m_nRemaining);
    }
    unsigned row = static_cast<unsigned>(m_nTop) + static_cast<unsigned>(m_nStripCounter);
    // One-bit rows are shifted so that the strip starts at the left edge itself, as the
    // application is told X offset 0.
    const unsigned shift = bits == 1 ? static_cast<unsigned>(m_nLeft) % 8 : 0;
    unsigned offset =
        bits == 1 ? static_cast<unsigned>(m_nLeft) / 8 : static_cast<unsigned>(m_nLeft) * bits / 8;
    unsigned strip = std::min({rowBytes, room, m_nRemaining});
    if (row >= dibHeight || offset + strip > dibRow) {
        // The scan area reaches beyond the held image.
        SetResult(kConnection);
        return 1;
    }
    const unsigned char* source = DibBits(lock.Get()) + static_cast<size_t>(row) * dibRow + offset;
    auto* dest = static_cast<unsigned char*>(buffer);
    if (shift == 0) {
        std::memcpy(dest, source, strip);
    } else {
        const unsigned available = dibRow - offset; // bytes of the row from the first one used
        for (unsigned i = 0; i < strip; ++i) {
            unsigned next = i + 1 < available ? source[i + 1] : 0xFF; // white beyond the row
            dest[i] = static_cast<unsigned char>((source[i] << shift) | (next >> (8 - shift)));
        }
    }
    ++m_nStripCounter;
    m_nRemaining -= strip;
    m_nDelivered += strip;
    *count = strip;
    if (m_nRemaining != 0)
        return 0;
    m_nStripCounter = 0;
    if (m_nPrescan)
        DeleteProgress();
    EnterPhase(Phase::PageReady);
    return 1;
}

int CScanJob::ReadStrip(void* buffer, unsigned* count) {
    const int rc = ReadStripOfPage(buffer, count);
    // A page that failed ends the server job now, not when the application or the person closes
    // the source: what the server holds is released and the pages before stay delivered.
    EndFailedJob();
    return rc;
}

int CScanJob::ReadStripOfPage(void* buffer, unsigned* count) {
    const unsigned room = *count;
    *count = 0; // nothing written unless a strip is read
    if (m_nResult != kOk)
        return 1;
    CScanDialogLink* dialog = m_pOwner->Dialog();
    if (dialog && dialog->HasPrescanImage() && dialog->PrescanDib() != nullptr)
        return ReadStripFromPrescan(buffer, room, count);
    if (!m_pSession) {
        SetResult(kConnection);
        return 1;
    }
    const unsigned pageSize = RowBytes() * m_nHeight;
    if (!m_bRequestOpen) {
        m_nDelivered = 0;
        if (!RequestImage(0, pageSize)) {
            CloseImageRequest();
            return 1;
        }
        if (m_pProgress)
            m_pProgress->SetProgress(0, m_nRemaining);
        StartHeartbeat();
    }
    unsigned size = (room + 3) / 4 * 4;
    size = std::min(size, m_nRemaining);
    unsigned rowBytes = RowBytes();
    if (rowBytes != 0 && size > rowBytes)
        size -= size % rowBytes;
    size = std::min(size, room);

    unsigned got = 0;
    auto* dest = static_cast<unsigned char*>(buffer);
    using Clock = std::chrono::steady_clock;
    // Cancel comes as a message: the wait needs no time limit of its own, but an image whose bytes
    // stop coming is not waited for behind a still bar: the window says so.
    CScanWaitPolicy::Answer bytes(CScanWaitPolicy::WaitingText(Wait::Image), Clock::now());
    const bool showsArriving = m_pProgress && !m_nPrescan;
    unsigned seenArriving = 0;   // bytes of the chunk on its way seen so far
    unsigned shownArriving = 0;  // of them, those the bar shows
    Clock::time_point shownAt{}; // when the bar was last brought up to them
    // Works the windows (messages, a display's input, a scripted person's step); false once the
    // job has been cancelled or has failed meanwhile.
    const auto lookAtTheWindows = [this] {
        m_tLastLook = Clock::now();
        WorkWaitingMessages();
        return m_nResult == kOk;
    };
    while (got < size) {
        unsigned copied = 0;
        DWORD status = 0;
        // In pieces of at most kProgressReadBytes (the first piece fixes the read's chunk size):
        // a slow server's bytes reach the transfer window as they come, not a strip at a time.
        const unsigned piece = std::min(size - got, kProgressReadBytes);
        if (!m_pSession->ReadData(dest + got, piece, &copied, &status)) {
            // The connection broke while the page was read.
            CloseImageRequest();
            SetResult(kConnection);
            return 1;
        }
        if (status == 0) {
            // The chunk is on its way. Whatever of it has come is news: a byte that came is no
            // silence, and the bar shows it, at most every kProgressLookMs.
            const Clock::time_point now = Clock::now();
            const unsigned arriving = m_pSession->ArrivingBytes();
            if (arriving > seenArriving) {
                seenArriving = arriving;
                if (bytes.Came(now))
                    SetStatusLine(std::string());
            } else if (bytes.TurnsSlow(now)) {
                SetStatusLine(bytes.SlowText());
            }
            const auto countEvery = std::chrono::milliseconds(CScanWaitPolicy::kProgressLookMs);
            if (showsArriving && seenArriving > shownArriving && now - shownAt >= countEvery) {
                shownArriving = seenArriving;
                shownAt = now;
                m_pProgress->SetProgress(m_nDelivered + got + seenArriving, 0);
            }
            if (m_nResult != kOk) {
                AbandonImageRequest();
                return 1;
            }
            // The thread sleeps until the chunk is whole, a message comes (Cancel, a repaint) or the
            // silence turns long enough to be told; and until bytes come once the bar may move
            // again, or while the window says that nothing comes: a trickle wakes it a few times a
            // second, not at every byte that comes nor to look at a count that has not changed.
            // A job that has just looked at the windows (bytes that come fast, a message) waits for
            // the next look on the bytes alone, as it does between chunks that keep coming.
            const auto msUntil = [&now](Clock::time_point at) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - now).count();
                return static_cast<DWORD>(std::max<long long>(left, 1));
            };
            ImageWait wait;
            wait.milliseconds =
                bytes.IsSlow() ? INFINITE : bytes.MsToLook(now, CScanWaitPolicy::kSlowAnswerMs);
            const bool countWaits = showsArriving && now - shownAt < countEvery;
            wait.arrivals = (showsArriving && !countWaits) || bytes.IsSlow();
            if (countWaits && !wait.arrivals)
                wait.milliseconds = std::min(wait.milliseconds, msUntil(shownAt + countEvery));
            wait.messages = now - m_tLastLook >= kLookWhileReading;
            if (wait.messages)
                m_tLastLook = now; // the wait looks at the windows as it starts
            else
                wait.milliseconds = std::min(wait.milliseconds, msUntil(m_tLastLook + kLookWhileReading));
            if (WaitForImageBytes(wait) && !lookAtTheWindows()) {
                AbandonImageRequest();
                return 1;
            }
            continue;
        }
        seenArriving = 0;
        shownArriving = 0;
        if (bytes.Came(Clock::now()))
            SetStatusLine(std::string());
        if (copied == 0)
            break; // the answer has ended
        got += copied;
        if (m_pProgress && !m_nPrescan && got < size)
            m_pProgress->SetProgress(m_nDelivered + got, 0);
        // Bytes that never stop coming do not keep the windows (and the person's Cancel) waiting.
        if (Clock::now() - m_tLastLook >= kLookWhileReading && !lookAtTheWindows()) {
            AbandonImageRequest();
            return 1;
        }
    }
    m_nRemaining -= got;
    m_nDelivered += got;
    *count = got;
    if (m_pProgress && !m_nPrescan)
        m_pProgress->SetProgress(m_nDelivered, 0);
    if (m_nRemaining != 0) {
        if (got != 0)
            return 0;
        // The answer ended before the bytes its Y_DATA_BYTE announced: it contradicts itself.
        // Result 4 as for any image answer that ends early, so the server is still told.
        CloseImageRequest();
        FailDataMismatch(kRefused);
        return 1;
    }
    CloseImageRequest();
    if (m_nDelivered != pageSize && m_nResult == kOk) {
        // The answer ended honestly, but short of the page: the image it opened is still the
        // server's. The phase stays at the image, so the end of the failed job cancels it before
        // END_JOB, and the person is told by the caller after that.
        FailDataMismatch(kConnection);
        return 1;
    }
    if (m_nPrescan)
        DeleteProgress();
    EnterPhase(Phase::PageReady);
    return 1;
}

bool CScanJob::WaitForImageBytes(const ImageWait& wait) {
    const HANDLE events[2] = {m_pSession->DoneEvent(), m_pSession->ArrivalEvent()};
    const DWORD count = wait.arrivals ? 2 : 1;
    const CDataSource::JobPumping pumping(m_pOwner, this);
    // Once the program is asked to end, the quit request waits in the queue: it wakes nothing.
    const bool messages = wait.messages && !m_bQuitPending;
    const DWORD woke =
        MsgWaitForMultipleObjects(count, events, FALSE, wait.milliseconds, messages ? QS_ALLINPUT : 0);
    return messages && woke == WAIT_OBJECT_0 + count;
}

template <typename RowSink> int CScanJob::ReadRows(unsigned dibRowBytes, RowSink rowSink) {
    unsigned rowBytes = std::max(1u, std::min(RowBytes(), dibRowBytes));
    std::vector<unsigned char> row(std::max(rowBytes, dibRowBytes));
    unsigned rowIndex = 0;
    for (;;) {
        std::fill(row.begin(), row.end(), 0);
        unsigned count = rowBytes;
        unsigned topDown = m_nDelivered / std::max(1u, RowBytes());
        int rc = ReadStrip(row.data(), &count);
        if (count != 0 && m_nResult == kOk) {
            if (!rowSink(m_nPrescan ? topDown : rowIndex, row.data()))
                return m_nResult;
            ++rowIndex;
        }
        if (rc != 0)
            return m_nResult;
    }
}

BITMAPINFOHEADER CScanJob::PageInfoHeader(LONG pelsPerMeter) const {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(m_nWidth);
    header.biHeight = static_cast<LONG>(m_nHeight);
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(BitsPerPixel());
    header.biXPelsPerMeter = header.biYPelsPerMeter = pelsPerMeter;
    return header;
}

HGLOBAL CScanJob::GetDib(bool prescan) {
    m_nPrescan = prescan ? 1 : 0;
    if (Run() != kOk) {
        if (m_nResult != kCancelled)
            ShowError();
        return nullptr;
    }
    // A DIB in memory truncates the resolution in pixels per metre; a BMP file rounds it.
    const BITMAPINFOHEADER header = PageInfoHeader(static_cast<LONG>(m_nResolution / 0.0254));
    const unsigned colours = DibColourCount(header);
    const unsigned dibRow = DibRowBytes(header);
    const unsigned long long bytes =
        sizeof header + colours * 4ull + static_cast<unsigned long long>(dibRow) * m_nHeight;
    HGLOBAL dib = bytes <= kGlobalMaxBytes ? GlobalAlloc(GHND, static_cast<SIZE_T>(bytes)) : nullptr;
    if (dib == nullptr) {
        // The same rule as for a page that fails while it comes: the server job ends before the
        // person is told, so the scanner is free while the box is up.
        SetResult(kNoMemory);
        EndFailedJob();
        ShowError();
        return nullptr;
    }
    {
        GlobalPtrGuard lock(dib);
        std::memcpy(lock.Get(), &header, sizeof header);
        FillGreyPalette(lock.Get());
        unsigned char* bits = DibBits(lock.Get());
        const unsigned height = m_nHeight;
        const bool topDown = m_nPrescan != 0;
        ReadRows(dibRow, [&](unsigned imageRow, const unsigned char* row) {
            if (imageRow >= height)
                return true;
            // A prescan image keeps its rows top-down in memory; a transfer's DIB is bottom-up.
            unsigned memoryRow = topDown ? imageRow : height - 1 - imageRow;
            std::memcpy(bits + static_cast<size_t>(memoryRow) * dibRow, row, std::min(dibRow, RowBytes()));
            return true;
        });
    }
    if (m_nResult != kOk) {
        if (m_nResult != kCancelled)
            ShowError();
        if (m_phase == Phase::ImageOpen)
            CancelGetImage(); // a cancel; a failure has ended the server job already
        GlobalFree(dib);
        return nullptr;
    }
    EnterPhase(Phase::PageReady);
    m_nPrescan = 0;
    m_nDelivered = 0;
    return dib;
}

int CScanJob::WriteBmpFile(HANDLE file) {
    if (Run() != kOk) {
        if (m_nResult != kCancelled)
            ShowError();
        return m_nResult;
    }
    const BITMAPINFOHEADER header = PageInfoHeader(static_cast<LONG>(m_nResolution / 0.0254 + 0.5));
    const unsigned colours = DibColourCount(header);
    const unsigned dibRow = DibRowBytes(header);
    const unsigned bitsOffset = colours * 4 + 54;
    std::vector<unsigned char> head(bitsOffset, 0);
    const unsigned fileSize = bitsOffset + dibRow * m_nHeight;
    head[0] = 'B';
    head[1] = 'M';
    std::memcpy(&head[2], &fileSize, 4);
    std::memcpy(&head[10], &bitsOffset, 4);
    std::memcpy(&head[14], &header, sizeof header);
    FillGreyPalette(&head[14]);
    DWORD written = 0;
    if (!WriteFile(file, head.data(), bitsOffset, &written, nullptr) || written != bitsOffset) {
        SetResult(kFileWrite);
    } else {
        const unsigned height = m_nHeight;
        const bool swap = BitsPerPixel() > 8;
        std::vector<unsigned char> out(dibRow);
        ReadRows(dibRow, [&](unsigned imageRow, const unsigned char* row) {
            if (imageRow >= height)
                return true;
            std::fill(out.begin(), out.end(), 0);
            std::memcpy(out.data(), row, std::min(dibRow, RowBytes()));
            if (swap)
                for (unsigned x = 0; x + 2 < dibRow; x += 3)
                    std::swap(out[x], out[x + 2]); // the file holds blue, green, red
            LONG at = static_cast<LONG>(bitsOffset + static_cast<size_t>(height - 1 - imageRow) * dibRow);
            DWORD done = 0;
            if (SetFilePointer(file, at, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                !WriteFile(file, out.data(), dibRow, &done, nullptr) || done != dibRow) {
                SetResult(kFileWrite);
                return false;
            }
            return true;
        });
    }
    if (m_nResult != kOk && m_nResult != kCancelled) {
        EndFailedJob(); // a file that cannot be written; a failed read has ended the job already
        ShowError();
        return m_nResult;
    }
    if (m_nResult == kCancelled && m_phase == Phase::ImageOpen)
        CancelGetImage();
    EnterPhase(Phase::PageReady);
    return m_nResult;
}
