#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <vector>

/// The two-input pixel operations on raw lines: an operand image, placed at (x, y) inside a base image, is
/// combined into each base line in place; the base line is the output and base pixels outside the
/// operand's rectangle pass unchanged. The output has the base's header.
///
/// Sources: {base, operand}. Each read takes one base line and, while the current row lies inside the
/// operand's rows, one operand line, and calls combine_line. A short line from either source ends the image.
class RstPixelBinaryOperationCommand;

class RstPixelBinaryOperation : public RstCompose {
public:
    /// The front: the combined image, or the base itself when the operand placed at (x, y) lies wholly
    /// outside it (the operand is then released). The command unifies the images (crop to the overlap,
    /// depth and colour) and picks the operation. -2 "RstPixelBinaryOperation::create()" for a null image
    /// or command. Takes ownership of base and operand.
    static RstRoot* create(RstRoot* base, RstRoot* operand, const RstPixelBinaryOperationCommand* command,
                           int32_t x, int32_t y);

    /// The operations a node can carry out.
    enum class Op {
        And,   ///< base AND operand
        Or,    ///< base OR operand
        Sub,   ///< base - operand, 0 where negative (8-bit samples)
        Diff,  ///< |base - operand| (8-bit samples)
        Paste, ///< the operand replaces the base
    };

    void header(RstHeader& out) override;
    /// Allocates the operand line (-1 "RstPixelBinaryOperation::initiate()").
    bool initiate() override;
    void reset() override;
    int line_bytes() override { return m_baseLineBytes; }

protected:
    RstPixelBinaryOperation(RstRead* base, RstRead* operand);

    RstRead* base() const;
    RstRead* operand() const;
    /// Combines the operand line held in m_operandLine into the base line.
    virtual void combine_line(uint8_t* baseLine) = 0;

    int m_baseLineBytes;
    int m_operandLineBytes;
    std::unique_ptr<uint8_t[]> m_operandLine;
};

/// Operand and base of one size, operand at (0, 0).
class RstPixelBinaryOperationSameSize : public RstPixelBinaryOperation {
public:
    int read(uint8_t* line) override;
    /// The base skips n lines, the operand as many as the base did; answers the operand's count.
    int skip(int n) override;

protected:
    using RstPixelBinaryOperation::RstPixelBinaryOperation;
};

/// An operand of Wo x Ho at (x, y), x, y >= 0, x + Wo <= base width, y + Ho <= base height.
class RstPixelBinaryOperationDifferentSize : public RstPixelBinaryOperation {
public:
    int read(uint8_t* line) override;
    /// The base skips n lines; the operand skips the skipped rows that lie at or after y.
    int skip(int n) override;
    void reset() override;

protected:
    RstPixelBinaryOperationDifferentSize(RstRead* base, RstRead* operand, uint32_t x, uint32_t y);

    uint32_t m_x;
    uint32_t m_y;
    uint32_t m_endRow;
    uint32_t m_row = 0;
};

/// The factories. Each takes a list of exactly two images {base, operand}, takes ownership of both, and
/// answers the node, an input unchanged, or null after a report under the text of the factory that finds
/// the fault (for example "RstPixelAnd::create()"):
///  -2 for a list of other than two images, an operand that does not fit at (x, y), or a depth the family
///     has no kernel for;
///  -3 for headers that disagree (bits, samples, sample format, coding 0 or 15, colour type), colour maps
///     (none allowed, except equal maps for PASTE), and run-length images that are not of the base's size
///     at (0, 0) (their runs are never read as pixel bytes).
/// Same size at (0, 0) goes to the same-size factory (PASTE answers the operand and releases the base).
class RstPixelAnd {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPixelOr {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPixelSub {
public:
    /// 8 bits: saturating base - operand; 1 bit: base AND NOT operand.
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPaste {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};

/// The variant factories the family factories hand their pairs to: 8-bit operands at a byte offset (N), 1-bit
/// operands on a byte boundary (1xoff8) or off it (1xoffnon8). Each repeats its family's checks under its
/// own text ("RstPixelAndN::create()" …) and also refuses, with -2, an x on the wrong side of a byte boundary
/// and, with -3, an operand of another depth. The unaligned forms have no same-size step.
class RstPixelAndN {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPixelOrN {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPasteN {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPixelAnd1xoff8 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPixelOr1xoff8 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPaste1xoff8 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPixelAnd1xoffnon8 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPixelOr1xoffnon8 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};
class RstPaste1xoffnon8 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list, uint32_t x, uint32_t y);
};

/// Same-size factories (operand at (0, 0)): -2 for a list of other than two images, -3 unless both have
/// one width, height, depth, sample count and colour type, sample format 0, coding 0 or 15 and no colour
/// map. Run-length images go to the run-length forms.
class RstPixelAndSameSize {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list);
};
class RstPixelOrSameSize {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list);
};
class RstPixelSubSameSize {
public:
    /// 8 bits: saturating subtraction; 1 bit: base AND NOT operand; other depths -2.
    static RstRoot* create(const std::vector<RstRoot*>& list);
};
class RstPixelDiffSameSize {
public:
    /// 8 bits only (-3 otherwise): the absolute difference.
    static RstRoot* create(const std::vector<RstRoot*>& list);
};

/// AND and OR of two run-length (coding 15) images of one size, one merge pass over the runs per line.
class RstPixelAndSameSizeRLE1 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list);
};
class RstPixelOrSameSizeRLE1 {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list);
};
