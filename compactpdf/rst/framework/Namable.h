#pragma once

#include <string>

/// Mixin of storages opened by path.
class Namable {
public:
    virtual ~Namable() = default;
    /// The path the storage was opened with; empty when it has none.
    virtual std::string name() const = 0;
};
