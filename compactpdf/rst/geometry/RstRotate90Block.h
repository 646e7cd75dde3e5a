#pragma once

#include "compactpdf/rst/geometry/RstRotate90.h"

#include <cstddef>
#include <cstdint>
#include <memory>

/// Quarter turns (90 and 270) of raw 1-bit 1-sample and 8-bit 1- or 3-sample images by square blocks of b
/// pixels. The source is read in strips of b lines (the inherited page buffer holds one strip); each b x b
/// block of a strip is turned and its rows are written whole into a turned copy of the padded page (PW x PH
/// pixels, W and H rounded up to multiples of b), and reads copy output lines from it. The pixels equal
/// those of the line rotators; bits after the last pixel of a 1-bit output line are 0.
///
/// Classes: the layout classes RstRotate90Block_1, _8 and _24 carry the factories of their layout; the
/// nodes are of the per-angle classes RstRotate90Block_1_90 … RstRotate90Block_24_270.
class RstRotate90Block : public RstRotate90 {
public:
    /// The front's form: block size 32 for 1-bit sources, 200 otherwise. -2 "RstRotate90Block::create()"
    /// for a null source. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle);
    /// A source that passes the block test for b goes to its layout's factory; any other goes to the line
    /// rotators. -2 "RstRotate90Block::create()" for a null source. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle, uint32_t blockSize);
    /// Whether source may be turned by blocks of b at angle: coding 0, angle 90 or 270, and 1 bit x 1 sample
    /// with b in 8..32, or 8 bits x 1 or 3 samples with b in 8..4096.
    static bool block_test(const RstHeader& h, int angle, uint32_t blockSize);

    /// Allocates the strip buffer and the turned page and exchanges width and height; -1
    /// "RstRotate90Block::initiate()" when the buffers cannot be had. The per-angle classes then fill the
    /// page.
    bool initiate() override;
    /// Copies the next output line from the turned page.
    int read(uint8_t* line) override;

protected:
    RstRotate90Block(RstRead* source, int angle, uint32_t blockSize);

    /// Reads the source strip by strip and turns each block into the page, then sets first line and pitch.
    /// PixelBytes 0 is 1-bit. -3 "RstRotate90Block::initiate()" for a source that ends before its height
    /// (never a page of stale strip lines).
    template <int PixelBytes, int Angle> bool fill_page();

    std::unique_ptr<uint8_t[]> m_turned; ///< the turned page: PW rows of PH pixels
    uint32_t m_blockSize;
    const uint8_t* m_firstLine = nullptr; ///< output line 0 in the page
    size_t m_pitch = 0;                   ///< bytes from one output line to the next
    uint32_t m_paddedWidth = 0;           ///< PW
    uint32_t m_paddedHeight = 0;          ///< PH
    size_t m_stripPitch = 0;              ///< P: bytes of one strip line (PW pixels)

private:
    template <int PixelBytes, int Angle> void turn_blocks(uint32_t strip, uint8_t* tile);
    template <int Angle> void turn_groups(uint32_t strip);
};

/// Layout of 1-bit single-sample images: blocks of 8, 16 or 32 pixels (9..11 become 8, 12..23 16, 24..31
/// 32), turned as groups of bits.
class RstRotate90Block_1 : public RstRotate90Block {
public:
    /// -2 "RstRotate90Block_1::create()" for a null source, a block size outside 8..32 or a source or angle
    /// that fails the layout's test; else the node of the angle's class. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle, uint32_t blockSize);
    static bool test(const RstHeader& h, int angle, uint32_t blockSize);

protected:
    using RstRotate90Block::RstRotate90Block;
};

/// Layout of 8-bit single-sample images, blocks of 8 to 4096 pixels turned through a b x b tile.
class RstRotate90Block_8 : public RstRotate90Block {
public:
    /// -2 "RstRotate90Block_8::create()" for a null source or a source, block size or angle that fails the
    /// layout's test; else the node of the angle's class. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle, uint32_t blockSize);
    static bool test(const RstHeader& h, int angle, uint32_t blockSize);

protected:
    using RstRotate90Block::RstRotate90Block;
};

/// Layout of 8-bit three-sample images, as RstRotate90Block_8 ("RstRotate90Block_24::create()").
class RstRotate90Block_24 : public RstRotate90Block {
public:
    static RstRoot* create(RstRoot* source, int angle, uint32_t blockSize);
    static bool test(const RstHeader& h, int angle, uint32_t blockSize);

protected:
    using RstRotate90Block::RstRotate90Block;
};

/// The node of one layout and angle: its initiate is the base initiate, then the page fill. Its factory
/// (source, b) reports -2 with "<class>::create" for a null source and -2 with "<class>::create()" when
/// the layout's test with the class's angle fails.
template <class Layout, int PixelBytes, int Angle> class RstRotate90BlockTurn : public Layout {
public:
    bool initiate() override {
        return RstRotate90Block::initiate() && this->template fill_page<PixelBytes, Angle>();
    }

protected:
    RstRotate90BlockTurn(RstRead* source, uint32_t blockSize) : Layout(source, Angle, blockSize) {}

    template <class Node>
    static RstRoot* create_node(RstRoot* source, uint32_t blockSize, const char* nullText, const char* text);
};

class RstRotate90Block_1_90 final : public RstRotate90BlockTurn<RstRotate90Block_1, 0, 90> {
public:
    static RstRoot* create(RstRoot* source, uint32_t blockSize);

private:
    friend class RstRotate90BlockTurn<RstRotate90Block_1, 0, 90>;
    using RstRotate90BlockTurn::RstRotate90BlockTurn;
};

class RstRotate90Block_1_270 final : public RstRotate90BlockTurn<RstRotate90Block_1, 0, 270> {
public:
    static RstRoot* create(RstRoot* source, uint32_t blockSize);

private:
    friend class RstRotate90BlockTurn<RstRotate90Block_1, 0, 270>;
    using RstRotate90BlockTurn::RstRotate90BlockTurn;
};

class RstRotate90Block_8_90 final : public RstRotate90BlockTurn<RstRotate90Block_8, 1, 90> {
public:
    static RstRoot* create(RstRoot* source, uint32_t blockSize);

private:
    friend class RstRotate90BlockTurn<RstRotate90Block_8, 1, 90>;
    using RstRotate90BlockTurn::RstRotate90BlockTurn;
};

class RstRotate90Block_8_270 final : public RstRotate90BlockTurn<RstRotate90Block_8, 1, 270> {
public:
    static RstRoot* create(RstRoot* source, uint32_t blockSize);

private:
    friend class RstRotate90BlockTurn<RstRotate90Block_8, 1, 270>;
    using RstRotate90BlockTurn::RstRotate90BlockTurn;
};

class RstRotate90Block_24_90 final : public RstRotate90BlockTurn<RstRotate90Block_24, 3, 90> {
public:
    static RstRoot* create(RstRoot* source, uint32_t blockSize);

private:
    friend class RstRotate90BlockTurn<RstRotate90Block_24, 3, 90>;
    using RstRotate90BlockTurn::RstRotate90BlockTurn;
};

class RstRotate90Block_24_270 final : public RstRotate90BlockTurn<RstRotate90Block_24, 3, 270> {
public:
    static RstRoot* create(RstRoot* source, uint32_t blockSize);

private:
    friend class RstRotate90BlockTurn<RstRotate90Block_24, 3, 270>;
    using RstRotate90BlockTurn::RstRotate90BlockTurn;
};
