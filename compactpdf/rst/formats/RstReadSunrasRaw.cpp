/*
 * Cuts the data window into lines of the length computed from the header, with read() and
 * skip_step() both counting the pad byte so that reading and skipping stay in step.
 */
#include "compactpdf/rst/formats/RstReadSunrasRaw.h"

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstReadSunrasRaw* RstReadSunrasRaw::create(InputStorage* storage, const RstSunrasHeader* header) {
    if (storage == nullptr || storage->bad() || header == nullptr ||
        (header->type() != 0 && header->type() != 1 && header->type() != 3)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadSunrasRaw::create()");
        return nullptr;
    }
    RstRootPtr node(new (std::nothrow) RstReadSunrasRaw(storage, *header));
    return rst_create_end_owned<RstReadSunrasRaw>(node);
}

int RstReadSunrasRaw::read(uint8_t* line) {
    const int32_t want = m_sun.line_bytes();
    const int32_t got = m_window->read(line, want);
    if (got == want) {
        // A line of 9 pixels at 24 bits has 27 bytes but takes 28; without this read the next line
        // would start one byte early. The result is ignored, so a missing final pad does not lose
        // the line.
        if ((want & 1) != 0)
            m_window->get(); // the pad byte of an odd line
        return got;
    }
    if (at_data_end())
        return got;
    RstEnvironment::instance()->report(this, IO_ERROR, "RstReadSunrasRaw::read()");
    return 0;
}
