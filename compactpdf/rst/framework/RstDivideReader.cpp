/*
 * Gives one consumer its own place in a shared divide by forwarding each operation to it. read(),
 * skip() and reset() also pass this reader along, so that the divide knows whose position to use.
 */
#include "compactpdf/rst/framework/RstDivideReader.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstDivideReader::RstDivideReader(RstDivide* divide) : RstRead(divide), m_divide(divide) {}

RstDivideReader* RstDivideReader::create(RstDivide* divide) {
    RstCreateGuard guard(divide);
    if (divide == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstDivideReader::create()");
        return nullptr;
    }
    return rst_create_end(new RstDivideReader(divide), guard);
}

void RstDivideReader::header(RstHeader& out) {
    m_divide->header(out);
}
// m_position is not touched here: the divide, a friend of this class, moves it while serving the
// line.
int RstDivideReader::read(uint8_t* line) {
    return m_divide->read(line, this);
}
int RstDivideReader::skip(int n) {
    return m_divide->skip(n, this);
}
void RstDivideReader::reset() {
    m_divide->reset(this);
}
int RstDivideReader::line_bytes() {
    return m_divide->line_bytes();
}
