#pragma once

/// Mixin of input streams that can step back one byte.
class Ungettable {
public:
    virtual ~Ungettable() = default;
    /// Steps back one byte; true when the position moved back by exactly one.
    virtual bool unget() = 0;
};
