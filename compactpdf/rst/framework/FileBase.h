#pragma once

#include <stdexcept>
#include <string>

/// Common root of the file-backed storages.
class FileBase {
public:
    /// Thrown by the file storage constructors when the file cannot be opened;
    /// what() names the failing constructor.
    class file_open_error : public std::runtime_error {
    public:
        explicit file_open_error(const std::string& where) : std::runtime_error(where) {}
    };

    virtual ~FileBase() = default;
};
