#pragma once

#include <cstdint>
#include <string>

/// Receives every report of RstEnvironment::report, before the last status is stored and before the
/// observer runs. The base messager writes nothing. Called without the environment mutex held; an installed
/// messager is owned by the environment and outlives every report that is using it.
class RstMessager {
public:
    virtual ~RstMessager() = default;

    /// Records a report. source is the reporting node or null; status may be changed by the messager, and
    /// the changed value is the one stored and passed on. The base does nothing.
    virtual void report(const void* source, int32_t& status, const std::string& message);

    /// Allocates a new base messager; on allocation failure reports -1 "RstMessager::create()" and answers
    /// null. The caller owns the result.
    static RstMessager* create();
};
