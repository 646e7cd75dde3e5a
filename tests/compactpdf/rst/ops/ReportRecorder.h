#pragma once

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstObserver.h"

#include <string>
#include <vector>

namespace rsttest {

/// While alive, failed statuses are recorded instead of raised, so a test can watch an operation go on
/// to its failure value. The environment's base observer is installed again afterwards.
class ReportRecorder {
public:
    struct Report {
        int32_t status;
        std::string text;
    };

    ReportRecorder() {
        reports().clear();
        RstEnvironment::instance()->set_observer(new Recording);
    }
    ~ReportRecorder() { RstEnvironment::instance()->set_observer(new RstObserver); }

    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<Report>& all() const { return reports(); }

private:
    class Recording : public RstObserver {
    public:
        void notify(const void*, int32_t& status, const std::string& message) override {
            reports().push_back(Report{status, message});
        }
    };

    static std::vector<Report>& reports() {
        static std::vector<Report> list;
        return list;
    }
};

} // namespace rsttest
