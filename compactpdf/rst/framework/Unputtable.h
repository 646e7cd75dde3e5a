#pragma once

/// Mixin of output storages that can take back the last byte written.
class Unputtable {
public:
    virtual ~Unputtable() = default;
    /// Takes back the last byte; true when the position moved back by exactly one.
    virtual bool unput() = 0;
};
