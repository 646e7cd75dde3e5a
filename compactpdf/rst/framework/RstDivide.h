#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

class RstDivideReader;

/// Feeds one source to several consumers. The divide itself is never read: a stage makes it, asks it for
/// one RstDivideReader per consumer and hands each reader on. Every reader has its own line position; the
/// divide serves all of them from its one source, which it holds until the divide goes with its last
/// reader (or earlier, where a buffering mode has the whole page). Once readers exist the divide belongs
/// to them: its maker must not release it then (that would end the readers); a divide for which no reader
/// was made is released by its maker.
///
/// The buffering modes trade memory against re-reading:
///   0 RstDivideNoBuffer    nothing held; a consumer behind the source makes it rewind and read again
///   1 RstDivideOneBuffer   the last line read
///   2 RstDivideNBuffer     the last N lines read
///   3 RstDivideFullBuffer  every line read so far
///   4 RstDividePageBuffer  the whole raw page, read at creation
class RstDivide : public RstRoot {
public:
    /// A divide of mode 0 to 4 over source (mode 2 with n 0 is mode 0, with n 1 mode 1; other modes ignore
    /// n). A null source, a mode outside 0 to 4, or mode 2 with a negative n reports -2 under
    /// "RstDivide::create()" and answers null.
    static RstDivide* create(RstRead* source, int mode, int n);

    /// The source's header (modes 3 and 4 answer a copy taken at creation).
    void header(RstHeader& out) override;

    /// A new reader at line 0, linked to this divide.
    virtual RstDivideReader* create_reader();
    /// Puts reader back at line 0; the source is rewound only when a later read needs it.
    virtual void reset(RstDivideReader* reader);
    /// Copies the line at reader's position into line (at least line_bytes() bytes) and answers its length;
    /// 0 means no line. Only a read that answers a line advances the reader, except in mode 1.
    virtual int read(uint8_t* line, RstDivideReader* reader) = 0;
    /// Advances reader by up to n lines; answers how many.
    virtual int skip(int n, RstDivideReader* reader);

    /// The source's line_bytes() taken at creation: the size of every buffered line.
    int line_bytes() const { return m_lineBytes; }
    /// Lines consumed from the source since it was created or last reset.
    uint32_t source_position() const { return m_sourcePosition; }
    /// Whether the divide still holds its source.
    bool holds_source() const { return m_source != nullptr; }

protected:
    explicit RstDivide(RstRead* source);

    /// The creation checks shared by the mode factories: a null source reports -2 under text.
    static bool check_source(RstRead* source, const char* text);

    /// Brings the source to line k (reset and skip as needed); false when it could not get there.
    bool reposition(uint32_t k);
    /// The skip of the modes that do not hold every line.
    int skip_unbuffered(int n, RstDivideReader* reader);
    /// Lets go of the source; it may be destroyed by this call.
    void end_source_link() noexcept;

    static int position_of(const RstDivideReader* reader);
    static void set_position(RstDivideReader* reader, int position);

    RstRead* m_source;
    uint32_t m_sourcePosition = 0;
    int m_lineBytes;
};
