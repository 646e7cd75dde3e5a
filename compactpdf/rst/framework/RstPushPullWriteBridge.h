#pragma once

#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstPushWrite.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstWrite.h"

#include <cstdint>
#include <memory>

/// Puts a push writer at the end of a pull pipeline. Each write() step feeds source lines to the push
/// writer until the storage it writes to has moved (the encoder emitted bytes) and answers whether it did;
/// once the source is exhausted write() answers false, and the encoder's last bytes come out when the
/// bridge is released, which ends the push writer.
class RstPushPullWriteBridge : public RstWrite {
public:
    /// The bridge owns pushWriter from the call on, also when creation fails (it is then ended). storage is
    /// the push writer's output storage, only read for its position. Null source, push writer or storage:
    /// -2 under "RstPushPullWriteBridge::create()".
    static RstPushPullWriteBridge* create(RstRead* source, RstPushWrite* pushWriter, OutputStorage* storage);

    /// The push writer's header.
    void header(RstHeader& out) override;
    /// A line buffer of the source's line_bytes() (-1 "RstPushPullWriteBridge::initiate()").
    bool initiate() override;
    bool write() override;

    ~RstPushPullWriteBridge() override;

    /// The bytes the last write() made the storage grow by.
    int32_t last_written() const { return m_lastWritten; }

private:
    RstPushPullWriteBridge(RstRead* source, RstPushWrite* pushWriter, OutputStorage* storage);

    RstRead* m_source;
    int m_lineBytes;
    std::unique_ptr<uint8_t[]> m_lineBuffer;
    RstPushWrite* m_pushWriter;
    OutputStorage* m_storage;
    int32_t m_lastWritten = 0;
};
