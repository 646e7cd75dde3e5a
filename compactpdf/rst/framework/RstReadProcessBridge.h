#pragma once

#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstInputOwningRead.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRootPtr.h"

#include <memory>
#include <new>
#include <utility>

/// Drains a node that produces coded bytes into memory and puts a decoding reader over the result (the
/// decoders need a seekable storage). All reading happens inside create: when it returns, the source has
/// been released and the answered reader reads only memory.
template <class Reader> class RstReadProcessBridge {
public:
    /// Reads source to its end into storage (or, when storage is null, into 8192-byte memory blocks made
    /// for the call), then answers RstInputOwningRead<Reader> over the bytes, made with
    /// Reader::create(input, option). A given storage stays the caller's and must turn into an input
    /// storage that outlives it (as memory storages do). Failures report under
    /// "RstReadProcessBridge<Reader>::create()": a null source -2, memory -1, a short write -11; the source
    /// is released in every case but a null one.
    template <class Option>
    static RstInputOwningRead<Reader>* create(RstRead* source, Option&& option, OutputStorage* storage) {
        return build(source, storage, std::forward<Option>(option));
    }

    /// The same with Reader::create(input).
    static RstInputOwningRead<Reader>* create(RstRead* source, OutputStorage* storage) {
        return build(source, storage);
    }

private:
    template <class... Args>
    static RstInputOwningRead<Reader>* build(RstRead* source, OutputStorage* storage, Args&&... args) {
        static constexpr const char* kText = "RstReadProcessBridge<Reader>::create()";
        RstEnvironment* env = RstEnvironment::instance();
        if (source == nullptr) {
            env->report(nullptr, INVALID_PARAM, kText);
            return nullptr;
        }
        // The source has been handed over: it goes whatever happens below.
        RstRootPtr consumed(source);
        const int lineBytes = source->line_bytes();
        std::unique_ptr<uint8_t[]> line;
        if (lineBytes > 0) {
            line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(lineBytes)]());
        }
        if (!line) {
            env->report(nullptr, NOT_ENOUGH_MEMORY, kText);
            return nullptr;
        }
        std::unique_ptr<MemoryOutputStorage> own;
        if (storage == nullptr) {
            own.reset(new (std::nothrow) MemoryOutputStorage(8192));
            if (!own) {
                env->report(nullptr, NOT_ENOUGH_MEMORY, kText);
                return nullptr;
            }
            storage = own.get();
        }
        int got;
        while ((got = source->read(line.get())) > 0) {
            if (storage->write(line.get(), got) != got) {
                env->report(nullptr, IO_ERROR, kText);
                return nullptr;
            }
        }
        std::unique_ptr<InputStorage> input = storage->to_input_storage();
        if (!input) {
            env->report(nullptr, NOT_ENOUGH_MEMORY, kText);
            return nullptr;
        }
        consumed.reset(); // read to its end: let go before the decoder is built
        RstInputOwningRead<Reader>* read =
            RstInputOwningRead<Reader>::create(input.get(), std::forward<Args>(args)...);
        if (read != nullptr) {
            input.release(); // the owning read has it now
        }
        return read;
    }
};
