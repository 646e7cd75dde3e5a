#pragma once

#include <cstdint>
#include <string>

/// Receives every report of status 0 or below from RstEnvironment::report. The base observer raises the
/// status as an RstStatus exception, so the reporting operation does not go on.
///
/// notify is called without the environment mutex held. An observer installed with
/// RstEnvironment::set_observer is owned by the environment; it stays alive until every report that was
/// already using it has returned, even when another observer is installed meanwhile.
class RstObserver {
public:
    virtual ~RstObserver() = default;

    /// Handles a failed status. source is the reporting node or null; status may be changed by the
    /// observer (report answers the changed value when notify returns). The base throws RstStatus(status).
    virtual void notify(const void* source, int32_t& status, const std::string& message);

    /// Allocates a new base observer; on allocation failure reports -1 "RstObserver::create()" and
    /// answers null. The caller owns the result.
    static RstObserver* create();
};
