/*
 * Reads colour JBIG lines through a decoder stage that the private header opened and the reader
 * takes over. From then on the reader frees it through free_stage, which both the destructor and
 * reset use. Each read asks the stage for one line, and m_lines counts the delivered ones so that
 * reading ends at the announced height. After a reset the reader owns a freshly made stage or, on
 * failure, none.
 */
#include "compactpdf/rst/bilevel/RstReadJBIGT43.h"

#include "compactpdf/rst/bilevel/RstJBIGNode_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <memory>
#include <new>

RstReadJBIGT43Header* RstReadJBIGT43::private_header(InputStorage* storage) {
    return rst_jbig_node::read_private_header<RstReadJBIGT43Header>(storage, "RstReadJBIGT43");
}

RstReadJBIGT43* RstReadJBIGT43::create(InputStorage* storage, RstReadJBIGT43Header* privateHeader) {
    static const char* const kText = "RstReadJBIGT43::create()";
    RstPrivateHeaderPtr<RstReadJBIGT43Header> ownHeader;
    RstReadJBIGT43Header* header =
        rst_jbig_node::reader_header<RstReadJBIGT43>(storage, privateHeader, ownHeader, kText);
    if (header == nullptr) {
        return nullptr;
    }
    // A header whose stage was already taken, for instance by an earlier reader, still has its
    // attributes but nothing to decode with.
    if (header->stage == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    RstRootPtr reader(new (std::nothrow) RstReadJBIGT43(storage, *header));
    return rst_create_end_owned<RstReadJBIGT43>(reader);
}

RstReadJBIGT43::RstReadJBIGT43(InputStorage* storage, RstReadJBIGT43Header& header)
    : RstReadJBIG(storage, header.header), m_stage(header.take_stage()) {}

RstReadJBIGT43::~RstReadJBIGT43() {
    free_stage();
}

void RstReadJBIGT43::free_stage() {
    if (m_stage != nullptr) {
        m_stage->head.callback3(&m_stage->head);
        m_stage = nullptr;
    }
}

int RstReadJBIGT43::read(uint8_t* line) {
    // The stage answers success past its last line: the reader stops at the announced height.
    if (m_stage == nullptr || m_lines >= m_header.height) {
        return 0;
    }
    const int32_t status = m_stage->head.callback2(&m_stage->head, line);
    if (status > 0) {
        ++m_lines;
        return static_cast<int>(m_lineBytes);
    }
    if (status < 0) {
        // A damaged stream ends the image early; the reader says so as a warning and delivers no line.
        RstEnvironment::instance()->report(this, REC_INVALID_DATA, "RstReadJBIGT43::read()");
    }
    return 0;
}

void RstReadJBIGT43::reset() {
    // The rewind comes first because making the decoder below reads the stream's header from the
    // storage's current position.
    RstReadJBIG::reset();
    free_stage();
    m_lines = 0;
    m_stage = rstCreateJBIGT43Decoder(m_storage, 0, 0x7FFFFFFF, 0);
    if (m_stage == nullptr || m_stage->head.status <= 0) {
        // With m_stage null, read returns 0 at once, so a failed reset leaves a reader that
        // delivers no lines.
        free_stage();
        RstEnvironment::instance()->report(this, RST_FALSE, "RstReadJBIGT43::reset()");
    }
}
