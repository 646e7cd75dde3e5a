/*
 * Passes stream and storage calls on to a linked object and gives a fixed answer when the link is
 * null. There is one specialisation for each of three interfaces, so a derived decorator need
 * override just the operations it changes. The link, m_linked, is tested on each forwarded call
 * because it can be null from construction or, for the input kinds, after close().
 */
#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/InputStream.h"
#include "compactpdf/rst/framework/Linkage.h"
#include "compactpdf/rst/framework/OutputStorage.h"

/// A stream or storage that forwards every operation to the object it decorates.
/// Input decorators: bad() is true once detached, close() only detaches (the decorated object stays
/// open), and a detached decorator answers the end of data. Output decorators: bad() forwards and
/// close() does nothing. The decorated object is never owned, closed or deleted.
template <class S> class StreamDecorator;

template <> class StreamDecorator<InputStream> : public InputStream, public Linkage<InputStream> {
public:
    explicit StreamDecorator(InputStream* decorated) : Linkage<InputStream>(decorated) {}

    // Tells only whether a link exists; a fault in the decorated stream does not show here.
    bool bad() const override { return m_linked == nullptr; }
    void close() override { m_linked = nullptr; }
    // Without a link get() answers -1 and read() 0, so a loop that reads to the end stops.
    int get() override { return m_linked ? m_linked->get() : -1; }
    int32_t read(void* buf, int32_t n) override { return m_linked ? m_linked->read(buf, n) : 0; }
    int32_t skip(int32_t n) override { return m_linked ? m_linked->skip(n) : 0; }
};

template <> class StreamDecorator<InputStorage> : public InputStorage, public Linkage<InputStorage> {
public:
    explicit StreamDecorator(InputStorage* decorated) : Linkage<InputStorage>(decorated) {}

    bool bad() const override { return m_linked == nullptr; }
    void close() override { m_linked = nullptr; }
    int get() override { return m_linked ? m_linked->get() : -1; }
    int32_t read(void* buf, int32_t n) override { return m_linked ? m_linked->read(buf, n) : 0; }
    int32_t skip(int32_t n) override { return m_linked ? m_linked->skip(n) : 0; }
    // Without a link the answer is 0, which is also a valid position, so the result alone does not
    // show whether the storage is attached; bad() does.
    int32_t tell() override { return m_linked ? m_linked->tell() : 0; }
    int32_t move(int32_t d) override { return m_linked ? m_linked->move(d) : 0; }
    bool unget() override { return m_linked ? m_linked->unget() : false; }
    int32_t size() override { return m_linked ? m_linked->size() : 0; }
    bool rewind() override { return m_linked ? m_linked->rewind() : false; }
    bool to_end() override { return m_linked ? m_linked->to_end() : false; }
    int32_t seek(int32_t pos) override { return m_linked ? m_linked->seek(pos) : 0; }
    int32_t seek_from_end(int32_t d) override { return m_linked ? m_linked->seek_from_end(d) : 0; }
    // True without a link, so loops that test at_end() finish instead of spinning on empty reads.
    bool at_end() override { return m_linked ? m_linked->at_end() : true; }
};

template <> class StreamDecorator<OutputStorage> : public OutputStorage, public Linkage<OutputStorage> {
public:
    explicit StreamDecorator(OutputStorage* decorated) : Linkage<OutputStorage>(decorated) {}

    bool bad() const override { return m_linked == nullptr || m_linked->bad(); }
    // The link stays in place, so writes after close() are still forwarded to the decorated
    // storage.
    void close() override {}
    int put(int byte) override { return m_linked ? m_linked->put(byte) : -1; }
    // With no link a write of 10 bytes answers 0, which a caller comparing the count sees as a
    // short write.
    int32_t write(const void* buf, int32_t n) override { return m_linked ? m_linked->write(buf, n) : 0; }
    int32_t skip(int32_t n) override { return m_linked ? m_linked->skip(n) : 0; }
    int32_t tell() override { return m_linked ? m_linked->tell() : 0; }
    int32_t size() override { return m_linked ? m_linked->size() : 0; }
    bool rewind() override { return m_linked ? m_linked->rewind() : false; }
    bool to_end() override { return m_linked ? m_linked->to_end() : false; }
    int32_t move(int32_t d) override { return m_linked ? m_linked->move(d) : 0; }
    int32_t seek(int32_t pos) override { return m_linked ? m_linked->seek(pos) : 0; }
    int32_t seek_from_end(int32_t d) override { return m_linked ? m_linked->seek_from_end(d) : 0; }
    std::unique_ptr<InputStorage> to_input_storage() override {
        return m_linked ? m_linked->to_input_storage() : nullptr;
    }
    bool unput() override { return m_linked ? m_linked->unput() : false; }
    bool truncate() override { return m_linked ? m_linked->truncate() : false; }
    // Unlike bad(), this is false without a link, so a caller needs bad() to notice that nothing
    // is attached.
    bool failed() const override { return m_linked != nullptr && m_linked->failed(); }
};
