#pragma once

#include "compactpdf/rst/framework/RstReadData.h"

#include <cstdint>

/// Delivers the coded bytes of a compressed image in chunks (8192 bytes unless the factory is given
/// another size) to a decoder node. Each read answers the bytes delivered, fewer than a chunk only at the
/// end of the window and 0 after it. line_bytes() is the chunk. Coded data cannot be skipped by lines.
class RstReadCode : public RstReadData {
public:
    static constexpr int32_t kDefaultChunk = 8192;

    /// Chunks of 8192 bytes from the storage's position to its end.
    static RstReadCode* create(InputStorage* storage, const RstHeader& header, bool bitReverse);
    /// Chunks of chunk bytes from the storage's position to its end. Null storage, a storage that
    /// reports itself bad, or a chunk below 1 reports -2 under "RstReadCode::create()".
    static RstReadCode* create(InputStorage* storage, int32_t chunk, const RstHeader& header,
                               bool bitReverse);
    /// Chunks of 8192 bytes from a window of length bytes from the storage's position. Null storage
    /// reports -2 under "RstReadCode::create()".
    static RstReadCode* create(InputStorage* storage, const RstHeader& header, int32_t length,
                               bool bitReverse);

    int read(uint8_t* line) override;
    /// 0 for n = 0; any other n reports -5 under "RstReadCode::skip()" and answers 0.
    int skip(int n) override;
    /// Rewinds the window; a failure reports -11.
    void reset() override;
    int line_bytes() override { return m_chunk; }

    /// Whether node delivers coded data rather than lines: an RstReadCode or an RstReadCodeTiles, or an
    /// owning read of one. Writers of lines refuse such a source.
    static bool is_code_reader(RstRoot* node);

private:
    RstReadCode(InputStorage* storage, const RstHeader& header, int32_t chunk, bool bitReverse);
    RstReadCode(InputStorage* storage, const RstHeader& header, int32_t length, int32_t chunk,
                bool bitReverse);

    int32_t m_chunk;
};
