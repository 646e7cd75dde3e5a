#pragma once
// Kernel-object handles (files, find searches, events, mutexes, threads). A handle is a
// small integer value (it fits 32 bits) naming a shared object in one process-wide table;
// CloseHandle drops the table's reference, and a wait in progress keeps its own.

#include <memory>

#include "platform/base/WinTypes.h"

/// Base of every object that a kernel handle names.
class KernelObject {
public:
    enum class Kind { File, Find, Event, Mutex, Thread, Other };
    explicit KernelObject(Kind kind) : kind_(kind) {}
    virtual ~KernelObject();
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

/// The process-wide table of kernel handles.
class KernelHandles {
public:
    /// Registers an object and answers its new handle (never null, never INVALID_HANDLE_VALUE).
    static HANDLE add(std::shared_ptr<KernelObject> object);
    /// The object of a handle, or null (last error unchanged) when the handle is not open.
    static std::shared_ptr<KernelObject> find(HANDLE handle);
    /// As find, and null as well when the object is not of the given kind.
    static std::shared_ptr<KernelObject> find(HANDLE handle, KernelObject::Kind kind);
    /// Removes a handle; false when it was not open.
    static bool remove(HANDLE handle);
};

extern "C" {
/// Closes a kernel handle; FALSE with ERROR_INVALID_HANDLE when it is not open.
BOOL CloseHandle(HANDLE handle);
}
