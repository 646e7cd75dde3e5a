#pragma once

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <cstdint>
#include <new>
#include <utility>

/// Shared ownership of one object through a plain (not atomic) counter: colour maps, coding options, tables,
/// tile lists and memory block lists travel this way. All copies of a handle share the object and the
/// counter; the last copy to go deletes the object (through its virtual destructor when T has one).
///
/// A handle made from null (or default-constructed) is empty and has no counter; copying and destroying it
/// changes nothing. A handle and its copies belong to one thread at a time.
template <class T> class RstCountedHandle {
public:
    /// An empty handle.
    RstCountedHandle() noexcept = default;

    /// Takes ownership of object (may be null) with a new counter at 1. When the counter cannot be
    /// allocated, the object is deleted and -1 is reported under "RstCountedHandle::RstCountedHandle()";
    /// the handle stays empty when the report returns.
    explicit RstCountedHandle(T* object) {
        if (object == nullptr) {
            return;
        }
        m_count = new (std::nothrow) int32_t(1);
        if (m_count == nullptr) {
            delete object;
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                               "RstCountedHandle::RstCountedHandle()");
            return;
        }
        m_object = object;
    }

    /// Shares other's object; the counter goes up.
    RstCountedHandle(const RstCountedHandle& other) noexcept
        : m_object(other.m_object), m_count(other.m_count) {
        if (m_count != nullptr) {
            ++*m_count;
        }
    }

    /// Takes other's share; other is left empty.
    RstCountedHandle(RstCountedHandle&& other) noexcept : m_object(other.m_object), m_count(other.m_count) {
        other.m_object = nullptr;
        other.m_count = nullptr;
    }

    /// Takes a share of other first, then drops the old share, so that assigning a handle of the same
    /// object (or itself) deletes nothing.
    RstCountedHandle& operator=(const RstCountedHandle& other) noexcept {
        if (this != &other) {
            RstCountedHandle share(other);
            swap(share);
        }
        return *this;
    }

    RstCountedHandle& operator=(RstCountedHandle&& other) noexcept {
        if (this != &other) {
            RstCountedHandle share(std::move(other));
            swap(share);
        }
        return *this;
    }

    /// Drops this share; the last share deletes the object and frees the counter.
    ~RstCountedHandle() { drop(); }

    /// Builds a copy of from at address (placement); does nothing for a null address.
    static RstCountedHandle* copy_to(void* address, const RstCountedHandle& from) noexcept {
        if (address == nullptr) {
            return nullptr;
        }
        return new (address) RstCountedHandle(from);
    }

    /// Exchanges object and counter with other.
    void swap(RstCountedHandle& other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_count, other.m_count);
    }

    /// Drops this share and leaves the handle empty.
    void reset() noexcept {
        RstCountedHandle empty;
        swap(empty);
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    /// How many handles share the object; 0 for an empty handle.
    int32_t use_count() const noexcept { return m_count == nullptr ? 0 : *m_count; }

private:
    void drop() noexcept {
        if (m_count == nullptr) {
            return;
        }
        if (--*m_count != 0) {
            return;
        }
        T* object = m_object;
        int32_t* count = m_count;
        m_object = nullptr;
        m_count = nullptr;
        RstTeardownScope teardown; // a failure reported by the object's destructor is recorded, not thrown
        delete object;
        delete count;
    }

    T* m_object = nullptr;
    int32_t* m_count = nullptr;
};
