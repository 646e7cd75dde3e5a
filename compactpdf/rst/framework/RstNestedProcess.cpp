#include "compactpdf/rst/framework/RstNestedProcess.h"

bool RstNestedProcess::next_link(uint32_t) {
    return false;
}

void RstNestedProcess::end(RstRoot* by) noexcept {
    const auto& readers = consumers();
    if (readers.size() == 2 && readers[0] == by) {
        readers[1]->release();
    }
    RstProcess::end(by);
}
