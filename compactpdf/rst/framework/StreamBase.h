#pragma once

/// Common root of the output streams; it holds nothing.
class StreamBase {
public:
    virtual ~StreamBase() = default;
};
