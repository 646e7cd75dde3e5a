#pragma once

#include "compactpdf/rst/framework/RstMessager.h"
#include "compactpdf/rst/framework/RstObserver.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

/// The process-wide environment every raster operation reports to.
///
/// Reporting convention: an operation that fails calls
///   RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstScale::create()");
/// and then returns its failure value (null or false). The messager sees every report; a status of 0 or
/// below then goes to the observer, which (for both observers that exist) throws RstStatus, so in practice
/// the report does not return for errors. Positive statuses other than 1 are warnings: recorded as the last
/// status and returned.
///
/// The environment is made on the first instance() call and is never deleted. It owns its observer and
/// messager; replacing either is safe while other threads report: a report keeps the object it started with
/// alive until it returns, and the replaced object is deleted by whichever of the two lets go last.
class RstEnvironment {
public:
    /// Number of format-enable flags (indices: 0 TIFF, 1 TIFF JBIG T.43 pages, 2 TIFF JBIG T.85 pages,
    /// 3 TIFF-FX MRC layers, 4 JPEG, 5 Exif, 6 BMP, 7 PNG, 8 EDMICS MMR, 9 EDMICS RLC, 10 Sun raster,
    /// 11 CALS, 12 PDF, 13 GIF).
    static constexpr int kFormatFlagCount = 14;

    /// The environment, created under the environment mutex on first use with a base observer (which
    /// throws), a base messager (silent), last status 1 and every format flag set.
    static RstEnvironment* instance();
    /// Deletes the environment (with its observer and messager) when the library is unloaded; a later
    /// instance() makes a new one.
    static void release_instance();

    /// Reports status with message for source (the reporting node, or null). In order: the messager's
    /// report (which may change the status), the status becomes the last status, and for a status of 0 or
    /// below the observer's notify (which throws RstStatus with the installed observers). Answers the
    /// status, as changed by the messager or observer, when nothing was thrown. Inside an RstTeardownScope
    /// the observer is not called, so that nothing is thrown out of a destructor.
    int32_t report(const void* source, int32_t status, const std::string& message);

    /// Installs observer (owned from now on; null installs none, so failed statuses are only recorded)
    /// and lets go of the previous one.
    void set_observer(RstObserver* observer);

    /// Installs messager (owned from now on; null installs none) and lets go of the previous one.
    void set_messager(RstMessager* messager);

    /// Stores newStatus as the last status and answers the previous one.
    int32_t exchange_status(int32_t newStatus);

    /// The status of the latest report or exchange (1 when there was none).
    int32_t last_status() const { return m_lastStatus.load(); }

    /// Whether the reader of the format with this index may run; false for an index out of range.
    bool format_enabled(int index) const;

private:
    RstEnvironment();

    std::shared_ptr<RstObserver> m_observer;
    std::shared_ptr<RstMessager> m_messager;
    std::atomic<int32_t> m_lastStatus{1};
    std::array<bool, kFormatFlagCount> m_formatEnabled;
};

class RstRoot;

/// Reports status under text with no reporting node and answers null, so that a factory can
/// `return rst_fail(INVALID_PARAM, "RstClip::create()");`.
inline RstRoot* rst_fail(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
    return nullptr;
}
