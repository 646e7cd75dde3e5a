// Image information, layout and the three transfers of the open data source, and the pending
// transfer count that moves the source between states 6, 7 and 5.

#include <algorithm>
#include <cstring>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/DibRoutines.h"
#include "common/LogWriter.h"

namespace {

/// Logs the handler's numbered exit and fails with `code`.
[[noreturn]] void failAt(const char* handler, int exit, TW_UINT16 code) {
    WriteLog("CDataSource::%s(), %d.", handler, exit);
    throw TwainFailure{code};
}

// Gives TWAIN's fixed-point form, a whole part with a fraction in 1/65536 steps, which the image
// layout frame needs.
TW_FIX32 fix32(double value) {
    return CFix32(value).Value();
}

} // namespace

// The job's width decides when it is set; otherwise the header of the held image does. With
// neither the answer is 0, and OnImageMemXfer tests for that before it divides by the row size.
unsigned CDataSource::PrescanRowBytes() const {
    const CScanJob* job = m_pScanJob;
    unsigned width = job ? job->Width() : 0;
    int bits = job ? job->BitsPerPixel() : 24;
    // One-bit rows round up to whole bytes: 100 pixels take (100 + 7) / 8 = 13 bytes. Deeper
    // pixels take whole bytes each, so 100 pixels of 24 bits take 300.
    if (width != 0)
        return bits == 1 ? (width + 7) / 8 : static_cast<unsigned>(bits) / 8 * width;
    HGLOBAL dib = m_pDialog ? m_pDialog->PrescanDib() : nullptr;
    if (dib == nullptr)
        return 0;
    GlobalPtrGuard lock(dib);
    BITMAPINFOHEADER header;
    std::memcpy(&header, lock.Get(), sizeof header);
    return DibRowBytes(header);
}

// Answers in states 6 and 7 from three sources in turn: the job's size, the held prescan image for
// a dimension the job leaves at 0, and the capability table for resolution and pixel format.
TW_UINT16 CDataSource::OnImageInfo(TW_UINT16 msg, TW_IMAGEINFO* info) {
    if (m_State < STATE6)
        failAt("OnImageInfo", 1, TWCC_SEQERROR);
    if (msg != MSG_GET)
        failAt("OnImageInfo", 2, TWCC_BADPROTOCOL);
    if (info == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    // The size of the last page narrows the job itself and not just this answer, so later
    // transfers see it too: a width of 2480 with a last page of 2400 becomes 2400. A last-page
    // size of 0 is passed over, as the minimum would otherwise wipe out the known size.
    if (m_pScanJob != nullptr) {
        if (m_pScanJob->LastPageWidth() != 0)
            m_pScanJob->SetWidth(std::min(m_pScanJob->Width(), m_pScanJob->LastPageWidth()));
        if (m_pScanJob->LastPageHeight() != 0)
            m_pScanJob->SetHeight(std::min(m_pScanJob->Height(), m_pScanJob->LastPageHeight()));
    } else if (!HasPrescanImage()) {
        // The job is only created here, not run. The transfer handlers create one only when none
        // exists, so they go on with this one.
        m_pScanJob = new CScanJob(this, false);
    }
    TW_IMAGEINFO out{};
    out.XResolution = m_Caps.XResolution().Value();
    out.YResolution = out.XResolution;
    unsigned width = m_pScanJob ? m_pScanJob->Width() : 0;
    unsigned height = m_pScanJob ? m_pScanJob->Height() : 0;
    HGLOBAL dib = m_pDialog ? m_pDialog->PrescanDib() : nullptr;
    if (HasPrescanImage() && dib != nullptr) {
        GlobalPtrGuard lock(dib);
        BITMAPINFOHEADER header;
        std::memcpy(&header, lock.Get(), sizeof header);
        if (width == 0)
            width = static_cast<unsigned>(header.biWidth);
        // A DIB stored top-down has a negative biHeight, while the application expects a plain row
        // count.
        if (height == 0)
            height = static_cast<unsigned>(std::abs(static_cast<long>(header.biHeight)));
    }
    out.ImageWidth = static_cast<TW_INT32>(width);
    out.ImageLength = static_cast<TW_INT32>(height);
    TW_UINT16 pixelType = m_Caps.PixelType();
    out.PixelType = static_cast<TW_INT16>(pixelType);
    out.BitsPerPixel = static_cast<TW_INT16>(m_Caps.BitDepthOf(pixelType));
    out.Planar = m_Caps.IsPlanar() ? TRUE : FALSE;
    out.Compression = TWCP_NONE;
    // Colour is told as three samples of 8 bits. Anything below 24 bits is one sample holding the
    // whole depth, so 8-bit grey gives one sample of 8 and a bilevel image one of 1.
    if (out.BitsPerPixel >= 24) {
        out.SamplesPerPixel = 3;
        out.BitsPerSample[0] = out.BitsPerSample[1] = out.BitsPerSample[2] = 8;
    } else {
        out.SamplesPerPixel = 1;
        out.BitsPerSample[0] = out.BitsPerPixel;
    }
    // The answer is built aside and copied whole, so a failure further up leaves the application's
    // structure untouched.
    std::memcpy(info, &out, sizeof out);
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OnImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout) {
    switch (msg) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: {
        if (layout == nullptr)
            ThrowTwainFailure(TWCC_BADVALUE);
        CScanArea area = m_pDialog ? m_pDialog->GetScanArea() : CScanArea{};
        // The area is in pixels, so dividing by the dots per inch gives inches. An area without a
        // positive resolution falls back to the capability's value, which also keeps the divisor
        // from being the area's 0.
        double dpi = area.resolution > 0 ? area.resolution : m_Caps.XResolution().ToFloat();
        TW_IMAGELAYOUT out{};
        double left = area.left / dpi, top = area.top / dpi;
        out.Frame.Left = fix32(left);
        out.Frame.Top = fix32(top);
        // Right and Bottom are edges, not sizes: left 150 and width 1200 at 150 dpi give Left 1.0
        // and Right 9.0.
        out.Frame.Right = fix32(left + area.width / dpi);
        out.Frame.Bottom = fix32(top + area.height / dpi);
        out.DocumentNumber = out.PageNumber = out.FrameNumber = 1;
        std::memcpy(layout, &out, sizeof out);
        return TWRC_SUCCESS;
    }
    case MSG_SET:
        WriteLog("CDataSource::OnImageLayout(), pTWMsg->MSG=[%d].", msg);
        return TWRC_SUCCESS; // the frame comes from the dialog; nothing is kept
    default:
        WriteLog("CDataSource::OnImageLayout(), 1.");
        ThrowTwainFailure(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 CDataSource::OnSetupMemXfer(TW_UINT16 msg, TW_SETUPMEMXFER* setup) {
    RequireState(STATE4, STATE6);
    if (msg != MSG_GET)
        ThrowTwainFailure(TWCC_BADPROTOCOL);
    if (setup == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    // These sizes stand when neither a held image nor a job with a known row size can tell better;
    // 0xFC00 is 64512, or 63 times the 1024 minimum.
    TW_SETUPMEMXFER out{1024, 0xFC00, 0xFC00};
    if (HasPrescanImage()) {
        unsigned row = PrescanRowBytes();
        // For the held image all three sizes are one row, which leads the application to fetch it
        // row by row.
        out = {row, row, row};
    } else if (m_pScanJob != nullptr && m_pScanJob->RowBytes() != 0) {
        unsigned row = m_pScanJob->RowBytes();
        // The largest whole number of rows that fits in 65535 bytes: a row of 7440 gives 8 rows,
        // 59520 bytes. A longer row is offered alone. The condition above keeps a row of 0 out of
        // the division.
        unsigned most = row <= 65535 ? row * (65535 / row) : row;
        out = {row, most, most};
    }
    std::memcpy(setup, &out, sizeof out);
    WriteLog("MinBufSize = %d, MaxBufSize = %d, Preferred = %d", static_cast<int>(out.MinBufSize),
             static_cast<int>(out.MaxBufSize), static_cast<int>(out.Preferred));
    return TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OnSetupFileXfer(TW_UINT16 msg, TW_SETUPFILEXFER* setup) {
    RequireState(STATE4, STATE6);
    if (setup == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    auto answer = [setup](const std::string& name, TW_UINT16 format) {
        std::memset(setup->FileName, 0, sizeof setup->FileName);
        // At most one byte less than the field is copied, so the zeroed last byte still ends a
        // name that had to be cut.
        std::memcpy(setup->FileName, name.data(), std::min(name.size(), sizeof setup->FileName - 1));
        setup->Format = format;
        setup->VRefNum = 0;
    };
    switch (msg) {
    case MSG_GET:
    case MSG_GETCURRENT:
        answer(m_strFileName, m_nFileFormat);
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT:
        answer(DefaultTransferFileName(), TWFF_BMP);
        return TWRC_SUCCESS;
    case MSG_SET: {
        // The length is bounded by the field, since the application may have filled it without a
        // terminating zero.
        std::string name(setup->FileName, strnlen(setup->FileName, sizeof setup->FileName));
        // Opening for writing tests the name before it is accepted. OPEN_ALWAYS leaves the content
        // of an existing file alone, but creates an empty file when there is none.
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (name.empty() || file == INVALID_HANDLE_VALUE)
            ThrowTwainFailure(TWCC_BADVALUE);
        CloseHandle(file);
        m_strFileName = name;
        m_nFileFormat = setup->Format;
        return TWRC_SUCCESS;
    }
    case MSG_RESET:
        m_strFileName = DefaultTransferFileName();
        m_nFileFormat = TWFF_BMP;
        answer(m_strFileName, m_nFileFormat);
        return TWRC_SUCCESS;
    default:
        ThrowTwainFailure(TWCC_BADPROTOCOL);
    }
}

// Needs a job to be present. Callers set state 7 first: the kept job leaves it there for the
// application's MSG_ENDXFER, while EndScanJob takes the source back to 5. Setting the state
// afterwards would undo that.
void CDataSource::EndOrKeepAfterCancel() {
    if (IsPlatenGlass() && HasPrescanImage())
        m_pScanJob->ClearResult(); // further transfers cut again from the same image
    else
        EndScanJob();
}

TW_UINT16 CDataSource::OnImageNativeXfer(TW_UINT16 msg, TW_HANDLE* handle) {
    // Declared before anything touches the job, so that a dialog closed while the job works
    // messages cannot free it until this handler has returned.
    const JobCall call(this);
    if (m_State != STATE6)
        failAt("OnImageNativeXfer", 1, TWCC_SEQERROR);
    if (msg != MSG_GET)
        failAt("OnImageNativeXfer", 2, TWCC_BADPROTOCOL);
    if (handle == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    if (m_pScanJob == nullptr)
        m_pScanJob = new CScanJob(this, false);
    HGLOBAL dib = m_pScanJob->GetDib(false);
    if (dib == nullptr) {
        // The result is read before EndScanJob, which may delete the job.
        WriteLog("CDataSource::OnImageNativeXfer(), %d.",
                 m_pScanJob->GetResult() == CScanJob::kCancelled ? 4 : 3);
        EndScanJob();
        return TWRC_CANCEL;
    }
    SwapRedBlue(dib);
    *handle = dib;
    // From here the application has to send MSG_ENDXFER before it can ask for another native
    // transfer, as this handler accepts state 6 only.
    m_State = STATE7;
    return TWRC_XFERDONE;
}

// Called once for each strip: the first call comes in state 6 and moves the source to 7, and the
// following ones continue in 7 until the job reports the end of the image.
TW_UINT16 CDataSource::OnImageMemXfer(TW_UINT16 msg, TW_IMAGEMEMXFER* xfer) {
    const JobCall call(this);
    if (m_State < STATE6)
        failAt("OnImageMemXfer", 1, TWCC_SEQERROR);
    if (msg != MSG_GET)
        failAt("OnImageMemXfer", 2, TWCC_BADPROTOCOL);
    if (xfer == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    if (m_pScanJob == nullptr)
        m_pScanJob = new CScanJob(this, false);
    CScanJob* job = m_pScanJob;
    // Only the first strip of a page may start the job. In state 7 the page is already being read,
    // and a held prescan image needs no new scan.
    if (m_State == STATE6 && job->IsFeeder() && job->CurrentPhase() != CScanJob::Phase::ImageOpen &&
        !HasPrescanImage()) {
        // The next feeder page: run the job up to its image.
        const int started = job->Run();
        if (started == CScanJob::kCancelled) {
            // The person's Cancel while the page was being started ends the transfer as any
            // cancelled transfer does, with nothing written.
            xfer->BytesWritten = 0;
            m_State = STATE7;
            EndOrKeepAfterCancel();
            return TWRC_CANCEL;
        }
        if (started != CScanJob::kOk) {
            // As every failed transfer: the user learns why and the status request tells it.
            job->ShowError();
            failAt("OnImageMemXfer", 3, TWCC_OPERATIONERROR);
        }
    }
    TW_IMAGEMEMXFER out;
    // Works on a copy that keeps the application's memory description; its structure gets the
    // results in one go after the strip is read.
    std::memcpy(&out, xfer, sizeof out);
    if (HasPrescanImage()) {
        out.BytesPerRow = PrescanRowBytes();
        out.XOffset = 0;
        // The offsets are taken before ReadStrip moves the job on, so they describe the strip
        // about to be delivered.
        out.YOffset = static_cast<TW_UINT32>(job->StripCounter());
        HGLOBAL dib = m_pDialog->PrescanDib();
        GlobalPtrGuard lock(dib);
        BITMAPINFOHEADER header{};
        if (lock.Get() != nullptr)
            std::memcpy(&header, lock.Get(), sizeof header);
        out.Columns = job->Width() != 0 ? job->Width() : static_cast<TW_UINT32>(header.biWidth);
    } else {
        out.BytesPerRow = job->RowBytes();
        out.XOffset = static_cast<TW_UINT32>(job->CurrentColumn());
        // The job's row index runs from the bottom while TWAIN counts from the top: with 3300
        // rows, index 3299 gives offset 0 and 3298 gives 1.
        out.YOffset = static_cast<TW_UINT32>(static_cast<int>(job->Height()) - 1 - job->CurrentRow());
        out.Columns = job->Width();
    }
    out.Compression = TWCP_NONE;
    if (out.Memory.TheMem == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    WriteLog("CDataSource::OnImageMemXfer(), (m_State == STATE6) = \"%s\".",
             m_State == STATE6 ? "TRUE" : "FALSE");
    // Goes in as the size of the application's buffer and comes back as the number of bytes put
    // there.
    unsigned written = out.Memory.Length;
    int rc = 1;
    try {
        rc = job->ReadStrip(out.Memory.TheMem, &written);
    } catch (...) {
        failAt("OnImageMemXfer", 4, TWCC_OPERATIONERROR);
    }
    out.BytesWritten = written;
    TW_UINT32 perRow = out.BytesPerRow;
    // A partly filled last row counts as a row: 1000 bytes at 300 a row give 4.
    out.Rows = perRow != 0 ? (written + perRow - 1) / perRow : 0;
    // A strip shorter than one row is described as a short row of its own: 300 bytes at 24 bits
    // become 100 columns.
    if (perRow != 0 && written < perRow) {
        out.BytesPerRow = written;
        out.Columns = written * 8 / static_cast<unsigned>(job->BitsPerPixel());
    }
    std::memcpy(xfer, &out, sizeof out);
    // Set before the result is looked at, so a cancelled or failed strip also leaves state 6 and a
    // kept job can be closed with MSG_ENDXFER.
    m_State = STATE7;
    int result = job->GetResult();
    if (result == CScanJob::kCancelled) {
        EndOrKeepAfterCancel();
        return TWRC_CANCEL;
    }
    if (result != CScanJob::kOk) {
        job->ShowError();
        if (m_pDialog)
            m_pDialog->DiscardPreview();
        failAt("OnImageMemXfer", 5, TWCC_OPERATIONERROR);
    }
    // A nonzero answer from ReadStrip marks the last strip; with 0 the application asks again for
    // the next one.
    return rc != 0 ? TWRC_XFERDONE : TWRC_SUCCESS;
}

TW_UINT16 CDataSource::OnImageFileXfer(TW_UINT16 msg) {
    const JobCall call(this);
    if (m_State != STATE6)
        failAt("OnImageFileXfer", 1, TWCC_SEQERROR);
    if (msg != MSG_GET)
        failAt("OnImageFileXfer", 2, TWCC_BADPROTOCOL);
    if (m_pScanJob == nullptr)
        m_pScanJob = new CScanJob(this, false);
    HANDLE file = CreateFileA(m_strFileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(m_strFileName.c_str());
        failAt("OnImageFileXfer", 3, TWCC_OPERATIONERROR);
    }
    int result = m_pScanJob->WriteBmpFile(file);
    // The file is open without sharing, so it must be closed before the deletion below can remove
    // an incomplete one.
    CloseHandle(file);
    if (result != CScanJob::kOk)
        DeleteFileA(m_strFileName.c_str());
    if (result == CScanJob::kFileWrite)
        failAt("OnImageFileXfer", 3, TWCC_OPERATIONERROR); // the disk is full; the state stays
    m_State = STATE7;
    if (result == CScanJob::kCancelled) {
        WriteLog("CDataSource::OnImageFileXfer(), 4.");
        EndOrKeepAfterCancel();
        return TWRC_CANCEL;
    }
    if (result != CScanJob::kOk) {
        if (m_pDialog)
            m_pDialog->DiscardPreview();
        failAt("OnImageFileXfer", 5, TWCC_OPERATIONERROR);
    }
    return TWRC_XFERDONE;
}

TW_UINT16 CDataSource::OnPendingXfers(TW_UINT16 msg, TW_PENDINGXFERS* pending) {
    const JobCall call(this);
    if (pending == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    TW_INT16 count = 0;
    switch (msg) {
    case MSG_ENDXFER:
        if (m_pScanJob == nullptr) {
            // Nothing to end: a transfer state drops to 5; an open source that was never
            // enabled stays in 4 rather than claim a dialog it does not show.
            if (m_State > STATE5)
                m_State = STATE5;
            break;
        }
        RequireState(STATE6, STATE7);
        m_pScanJob->NextPage();
        // Read after NextPage, so the page just taken no longer counts, and before EndScanJob can
        // delete the job.
        count = static_cast<TW_INT16>(m_pScanJob->PendingCount());
        if (m_pScanJob->IsFeeder() && count != 0)
            m_pScanJob->KeepForNextPage(); // the transfer window and a Cancel pressed on it stay
        else if (m_pScanJob->IsFeeder() || HasPrescanImage())
            m_pScanJob->ClearResult();
        else
            EndScanJob();
        m_State = count != 0 ? STATE6 : STATE5;
        // The last page is taken: the dialog is the user's again, for another scan or to close.
        if (count == 0 && m_pDialog)
            m_pDialog->Enable(true);
        break;
    case MSG_GET:
        // A query: it must not end the page the application is about to transfer.
        RequireState(STATE4, STATE7);
        if (m_pScanJob == nullptr)
            break;
        // In TWAIN a count of -1 says that more transfers follow but their number is not known.
        if (m_pScanJob->HasMorePages())
            count = -1;
        else if (m_State == STATE6)
            count = 1; // the page announced and not yet transferred
        break;
    case MSG_RESET:
        // TWAIN admits the reset only while transfers are pending; elsewhere it is a sequence
        // error that leaves the state as it is.
        RequireState(STATE6, STATE7);
        if (m_pScanJob != nullptr) {
            if (m_pScanJob->HasProgress())
                m_pScanJob->NextPage();
            if (IsPlatenGlass() && HasPrescanImage())
                m_pScanJob->ClearResult();
            else
                EndScanJob();
        }
        if (m_pDialog)
            m_pDialog->Enable(true);
        // Set here as well because a job kept for the held image does not pass through EndScanJob.
        m_State = STATE5;
        break;
    default:
        ThrowTwainFailure(TWCC_BADPROTOCOL);
    }
    TW_PENDINGXFERS out{};
    // The field is unsigned, so -1 goes out as 65535, the value TWAIN applications read as an
    // unknown count.
    out.Count = static_cast<TW_UINT16>(count);
    std::memcpy(pending, &out, sizeof out);
    return TWRC_SUCCESS;
}
