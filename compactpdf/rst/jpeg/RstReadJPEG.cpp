/*
 * Finds out which kind of JPEG stream a storage holds and creates the reader for it.
 * private_header() runs the probes from the most specific to the plain header, and check_header()
 * turns each header's status into keep, destroy or report. The Exif step is a function pointer
 * shared by all threads through an atomic, and without it that step is skipped. create() does not
 * depend on a probe having run.
 */
#include "compactpdf/rst/jpeg/RstReadJPEG.h"

#include "compactpdf/rst/jpeg/RstReadJFIF.h"
#include "compactpdf/rst/jpeg/RstReadJPEG23.h"
#include "compactpdf/rst/jpeg/RstReadJPEGFileHeader.h"
#include "compactpdf/rst/jpeg/RstReadJPEGFax.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <atomic>
#include <new>

namespace {
// Installed by the Exif readers; read by every probe, possibly from several threads.
std::atomic<RstReadJPEG::ExifProbe> g_exifProbe{nullptr};
} // namespace

void RstReadJPEG::set_exif_probe(ExifProbe probe) {
    g_exifProbe.store(probe);
}

RstReadJPEG::ExifProbe RstReadJPEG::exif_probe() {
    return g_exifProbe.load();
}

RstReadJPEGHeader* RstReadJPEG::check_header(RstReadJPEGHeader* header) {
    static const char* const kText = "RstReadJPEG::check_header()";
    if (header == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kText);
        return nullptr;
    }
    // The status is copied first because the header may be gone by the time it is reported.
    const int s = header->status();
    if (s == 1) {
        return header;
    }
    if (s <= 0) {
        // Deleted before the report, which may not return.
        delete header;
        if (s != UNKNOWN_FORMAT) {
            RstEnvironment::instance()->report(nullptr, s, kText);
        }
        return nullptr;
    }
    RstEnvironment::instance()->report(header, s, kText);
    return header;
}

RstReadJPEGHeader* RstReadJPEG::private_header(InputStorage* storage) {
    if (storage == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadJPEG::private_header()");
        return nullptr;
    }
    // Each probe moves the storage, so every later one is preceded by a seek back to this
    // position. After a success the storage stays where that probe left it.
    const int32_t p = storage->tell();
    if (RstReadJPEGHeader* h = RstReadJPEGFax::private_header(storage)) {
        return h;
    }
    storage->seek(p);
    if (RstReadJPEGHeader* h = RstReadJFIF::private_header(storage)) {
        return h;
    }
    // The pointer is loaded once, so removing the probe from another thread between the test and
    // the call cannot make it null here.
    if (const ExifProbe exif = exif_probe()) {
        storage->seek(p);
        if (RstReadJPEGHeader* h = exif(storage)) {
            return h;
        }
    }
    storage->seek(p);
    // The last resort: a stream without any recognised application segment can still be accepted
    // here.
    return check_header(new (std::nothrow) RstReadJPEGFileHeader(storage));
}

RstRead* RstReadJPEG::create(InputStorage* storage, RstReadJPEGHeader*, const RstJPEGOption* option) {
    if (storage == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadJPEG::create()");
        return nullptr;
    }
    return RstReadJPEG23::create(storage, 0, option);
}
