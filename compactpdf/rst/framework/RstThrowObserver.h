#pragma once

#include "compactpdf/rst/framework/RstObserver.h"

/// The observer the library interface installs at every job start: raises each failed status as RstStatus.
class RstThrowObserver : public RstObserver {
public:
    /// Throws RstStatus(status).
    void notify(const void* source, int32_t& status, const std::string& message) override;

    /// Allocates a new throwing observer; on allocation failure reports -1 "RstThrowObserver::create()"
    /// and answers null. The caller owns the result.
    static RstThrowObserver* create();
};
