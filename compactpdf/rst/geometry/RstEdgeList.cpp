/*
 * Stores the runs gathered for each output line and turns allocation failures into reports instead
 * of exceptions.
 */
#include "compactpdf/rst/geometry/RstEdgeList.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

bool EdgeVector::push(int32_t first, int32_t last) {
    try {
        // Once the capacity is raised here, push_back cannot reallocate; if raising it fails, the
        // runs collected so far stay as they were.
        if (runs.size() == runs.capacity()) {
            runs.reserve(runs.capacity() + 64);
        }
        runs.push_back(RstRLERun{first, last});
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "EdgeVector::push()");
        return false;
    }
    return true;
}

RstEdgeList::RstEdgeList(int32_t count) {
    try {
        // A negative count is treated as 0.
        m_vectors.resize(static_cast<size_t>(count > 0 ? count : 0));
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstEdgeList::RstEdgeList()");
    }
}
