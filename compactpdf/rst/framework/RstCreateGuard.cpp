/*
 * Holds a retain on the inputs while a factory runs and settles it on destruction. The
 * constructors differ only in how they fill the list; the armed flag decides how the destructor
 * lets go.
 */
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include "compactpdf/rst/framework/RstTeardownScope.h"

RstCreateGuard::RstCreateGuard(RstRoot* input) : m_inputs{input} {
    retainAll();
}

RstCreateGuard::RstCreateGuard(RstRoot* first, RstRoot* second) : m_inputs{first, second} {
    retainAll();
}

RstCreateGuard::RstCreateGuard(RstRoot* first, RstRoot* second, RstRoot* third)
    : m_inputs{first, second, third} {
    retainAll();
}

RstCreateGuard::RstCreateGuard(RstRoot* first, RstRoot* second, RstRoot* third, RstRoot* fourth)
    : m_inputs{first, second, third, fourth} {
    retainAll();
}

RstCreateGuard::RstCreateGuard(const std::vector<RstRoot*>& inputs) : m_inputs(inputs) {
    retainAll();
}

void RstCreateGuard::retainAll() {
    for (RstRoot* input : m_inputs) {
        rst_change_reference(input, RstRoot::REF_RETAIN);
    }
}

RstCreateGuard::~RstCreateGuard() {
    // Has to stand before the loop, so that a failure reported while an input goes is recorded and
    // not thrown out of the destructor.
    RstTeardownScope teardown;
    const int32_t mode = m_armed ? RstRoot::REF_CREATE_FAILED : RstRoot::REF_RELEASE;
    for (RstRoot* input : m_inputs) {
        rst_change_reference(input, mode);
    }
}
