/*
 * Delivers the 1-bit lines of a bilevel JBIG stream from a decoder stage taken out of the private
 * header. No line counter is kept: the stage's own status tells a line (positive) from the end
 * (zero) and from damage (negative, which also raises a warning). The reader owns the stage from
 * construction on, and free_stage releases it in the destructor or before a reset makes a new one.
 */
#include "compactpdf/rst/bilevel/RstReadJBIGT85.h"

#include "compactpdf/rst/bilevel/RstJBIGNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <memory>
#include <new>

RstReadJBIGT85Header* RstReadJBIGT85::private_header(InputStorage* storage) {
    return rst_jbig_node::read_private_header<RstReadJBIGT85Header>(storage,
                                                                    "RstReadJBIGT85::private_header()");
}

RstReadJBIGT85* RstReadJBIGT85::create(InputStorage* storage, RstReadJBIGT85Header* privateHeader) {
    static const char* const kText = "RstReadJBIGT85::create()";
    RstPrivateHeaderPtr<RstReadJBIGT85Header> ownHeader;
    RstReadJBIGT85Header* header =
        rst_jbig_node::reader_header<RstReadJBIGT85>(storage, privateHeader, ownHeader, kText);
    if (header == nullptr) {
        return nullptr;
    }
    RstRootPtr reader(new (std::nothrow) RstReadJBIGT85(storage, *header));
    return rst_create_end_owned<RstReadJBIGT85>(reader);
}

RstReadJBIGT85::RstReadJBIGT85(InputStorage* storage, RstReadJBIGT85Header& header)
    : RstReadJBIG(storage, header.header), m_stage(header.take_stage()) {}

RstReadJBIGT85::~RstReadJBIGT85() {
    free_stage();
}

void RstReadJBIGT85::free_stage() {
    if (m_stage != nullptr) {
        m_stage->head.callback3(&m_stage->head);
        // Nulling the pointer keeps a later call, such as the destructor's after a failed reset,
        // from freeing the stage twice.
        m_stage = nullptr;
    }
}

int RstReadJBIGT85::read(uint8_t* line) {
    if (m_stage == nullptr) {
        return 0;
    }
    const int32_t status = m_stage->head.callback2(&m_stage->head, line);
    if (status > 0) {
        return static_cast<int>(m_lineBytes);
    }
    if (status < 0) {
        // A damaged stream ends the image early; the reader says so as a warning and delivers no line.
        RstEnvironment::instance()->report(this, REC_INVALID_DATA, "RstReadJBIGT85::read()");
    }
    return 0;
}

void RstReadJBIGT85::reset() {
    RstReadJBIG::reset();
    free_stage();
    m_stage = rstCreateJBIGT85Decoder(m_storage, 0, 0x7FFFFFFF, 0);
    // A stage can be made and still carry a failing status; it is freed as well, and read then
    // returns 0.
    if (m_stage == nullptr || m_stage->head.status <= 0) {
        free_stage();
        RstEnvironment::instance()->report(this, RST_FALSE, "RstReadJBIGT85::reset()");
    }
}
