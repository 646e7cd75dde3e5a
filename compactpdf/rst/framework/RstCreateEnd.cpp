#include "compactpdf/rst/framework/RstCreateEnd.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

void rst_create_end_report_null() {
    RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "rst_create_end()");
}

RstRoot* rst_create_end_node(RstRoot* node, RstCreateGuard& guard) {
    if (node == nullptr) {
        rst_create_end_report_null();
        return nullptr;
    }
    bool ok = false;
    try {
        ok = node->initiate_once();
    } catch (...) {
        // Nothing links a source-less node to anyone who would end it: let it go before the status
        // travels on. A node with sources goes with them (the guard marks them failed).
        if (node->sources().empty()) {
            node->release();
        }
        throw;
    }
    if (!ok) {
        if (node->sources().empty()) {
            node->release();
        }
        return nullptr;
    }
    guard.disarm();
    return node;
}

std::vector<RstRoot*> rst_create_end_vector(const std::vector<RstRoot*>& nodes, RstCreateGuard& guard) {
    std::vector<RstRoot*> result(nodes);
    guard.disarm();
    return result;
}
