#include "compactpdf/rst/framework/RstProcess.h"

RstRead* RstProcess::source() const {
    return sources().empty() ? nullptr : dynamic_cast<RstRead*>(sources().front());
}
