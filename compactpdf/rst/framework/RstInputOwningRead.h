#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReadData.h"
#include "compactpdf/rst/framework/RstReadDecorator.h"
#include "compactpdf/rst/framework/RstReadParams.h"
#include "compactpdf/rst/framework/RstReadRaw.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <memory>
#include <type_traits>
#include <utility>

/// Wraps a reader made over a storage that nobody else would delete (caller memory, a compressed object
/// collected in memory) and deletes the storage when the reader's chain goes. Ownership passes to the
/// wrapper only when its creation has succeeded; until then the storage belongs to the factory.
///
/// Reader is either a reader node class or a factory class whose create(storage, ...) answers an RstRead
/// node (as the JPEG reader's does); the wrapped node is then an RstRead.
///
/// The storage is deleted when the wrapper is destroyed, while its reader still exists: a Reader derived
/// from RstReadData first drops the parts of its input chain that would touch the storage; any other
/// Reader must not touch its storage in its destructor.
template <class Reader> class RstInputOwningRead : public RstReadDecorator {
public:
    /// The class of the wrapped node.
    using Node = std::conditional_t<std::is_base_of_v<RstRead, Reader>, Reader, RstRead>;

    /// Builds the reader over storage (RstReadRawParams or RstReadCodeParams for the readers of this
    /// framework, else the arguments of Reader::create(storage, args...)) and wraps it. Answers null when no
    /// reader results (the storage then still belongs to the caller); a failing Reader factory reports.
    template <class... Args> static RstInputOwningRead* create(InputStorage* storage, Args&&... args) {
        Node* reader = make_reader(storage, std::forward<Args>(args)...);
        if (reader == nullptr) {
            return nullptr;
        }
        return wrap(storage, reader);
    }

    /// Wraps a reader already made over storage; the wrapper becomes the reader's only consumer.
    static RstInputOwningRead* wrap(InputStorage* storage, Node* reader) {
        // Until the wrapper is made the holder has the reader; then the wrapper, which holds the reader, so
        // that a failure lets go of both.
        RstRootPtr holder(reader);
        holder.advance(new RstInputOwningRead(storage, reader));
        return rst_create_end_owned<RstInputOwningRead>(holder);
    }

    /// Takes the storage over: from now on the wrapper deletes it.
    bool initiate() override {
        m_ownsInput = true;
        return true;
    }

    bool owns_input() const { return m_ownsInput; }
    InputStorage* input() const { return m_input; }
    Node* reader() const { return m_reader; }

    ~RstInputOwningRead() override {
        if (!m_ownsInput) {
            return;
        }
        RstTeardownScope scope;
        if constexpr (std::is_base_of_v<RstReadData, Reader>) {
            m_reader->release_input();
        }
        delete m_input;
        m_input = nullptr;
        m_ownsInput = false;
    }

private:
    RstInputOwningRead(InputStorage* storage, Node* reader)
        : RstReadDecorator(reader), m_input(storage), m_reader(reader) {}

    static Reader* make_reader(InputStorage* storage,
                               const RstReadRawParams& p) requires std::is_same_v<Reader, RstReadRaw> {
        return RstReadRaw::create(storage, p.header, p.pitch, p.bottom_up, p.bit_reverse);
    }
    static Reader* make_reader(InputStorage* storage,
                               const RstReadCodeParams& p) requires std::is_same_v<Reader, RstReadCode> {
        if (p.windowed) {
            return RstReadCode::create(storage, p.header, p.value, p.bit_reverse);
        }
        return RstReadCode::create(storage, p.value == 0 ? RstReadCode::kDefaultChunk : p.value, p.header,
                                   p.bit_reverse);
    }
    /// (storage, header, length, bit_reverse): a windowed coded reader.
    static Reader* make_reader(InputStorage* storage, const RstHeader& header, int32_t length,
                               bool bitReverse) requires std::is_same_v<Reader, RstReadCode> {
        return make_reader(storage, RstReadCodeParams{header, length, true, bitReverse});
    }
    /// (storage, header, pitch, bottom_up, bit_reverse): a raw reader.
    static Reader* make_reader(InputStorage* storage, const RstHeader& header, uint32_t pitch, bool bottomUp,
                               bool bitReverse) requires std::is_same_v<Reader, RstReadRaw> {
        return RstReadRaw::create(storage, header, pitch, bottomUp, bitReverse);
    }
    template <class... Args>
    static Node* make_reader(InputStorage* storage,
                             Args&&... args) requires(!std::is_same_v<Reader, RstReadRaw> &&
                                                      !std::is_same_v<Reader, RstReadCode>) {
        return Reader::create(storage, std::forward<Args>(args)...);
    }

    InputStorage* m_input;
    Node* m_reader;
    bool m_ownsInput = false;
};
