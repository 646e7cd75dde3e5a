#pragma once
// Abstract row encoder for bilevel images. Encoders never throw: they answer byte counts, or
// -1 when the output could not be made, and the caller decides what to do.

#include "scandesk/codecs/DObject.h"

class DEncoder : public DObject {
public:
    /// Codes one packed row (most significant bit = leftmost pixel) in place: the coded bytes
    /// replace the row at the start of `row`, which must hold `capacity` bytes. Answers the
    /// number of coded bytes or -1. The base codes nothing and answers -1.
    virtual int Encode(unsigned char* row, int rowLength, int capacity);
    /// Ends the stream into `buffer`. The base answers 0.
    virtual int Finish(unsigned char* buffer, int rowLength, int capacity);
    /// Starts a new stream (clears pending bits and the overflow state). Answers true.
    virtual bool Reset();
    /// Frees what the encoder keeps between rows. Answers true.
    virtual bool Release();
};
