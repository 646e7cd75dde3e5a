#pragma once
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/framework/RstStatus.h"

/// A pipeline node that yields one object (a canvas) instead of lines. It has no raster of its own: asking
/// for its header reports 0 under "RstObjectMaker<T>::header()". Ends and releases like any node.
template <class T> class RstObjectMaker : public RstRoot {
public:
    using RstRoot::RstRoot;

    void header(RstHeader& out) override {
        out = RstHeader();
        RstEnvironment::instance()->report(this, RST_FALSE, "RstObjectMaker<T>::header()");
    }

    /// The object, owned by the caller; null after a report.
    virtual T make() = 0;
};
