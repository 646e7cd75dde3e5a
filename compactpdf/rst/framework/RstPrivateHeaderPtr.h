#pragma once

#include <cstddef>
#include <type_traits>

#include "compactpdf/rst/framework/RstPrivateHeader.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

/// Owning pointer to a format-private header. Destroying or resetting it deletes the header through its
/// virtual destructor, inside a teardown scope so that nothing a header's destructor reports is raised.
/// Moving hands the header on and clears the source; hand_over() gives it to a caller who releases it
/// himself. Header is the class the owner reads the header as (RstReadJPEGHeader, RstReadTIFFHeader, ...).
template <class Header = RstPrivateHeader> class RstPrivateHeaderPtr {
public:
    RstPrivateHeaderPtr() = default;
    explicit RstPrivateHeaderPtr(Header* header) noexcept : m_header(header) {}
    RstPrivateHeaderPtr(const RstPrivateHeaderPtr&) = delete;
    RstPrivateHeaderPtr& operator=(const RstPrivateHeaderPtr&) = delete;
    RstPrivateHeaderPtr(RstPrivateHeaderPtr&& other) noexcept : m_header(other.hand_over()) {}
    /// Takes a header held as a derived class.
    template <class Derived>
    requires std::is_convertible_v<Derived*, Header*>
    RstPrivateHeaderPtr(RstPrivateHeaderPtr<Derived>&& other)
    noexcept : m_header(other.hand_over()) {}
    /// Deletes the header held before (unless it is the one taken) and takes other's.
    RstPrivateHeaderPtr& operator=(RstPrivateHeaderPtr&& other) noexcept {
        if (&other != this) {
            reset(other.hand_over());
        }
        return *this;
    }
    ~RstPrivateHeaderPtr() { reset(); }

    /// Deletes the held header (if any) and holds header instead.
    void reset(Header* header = nullptr) noexcept {
        Header* old = m_header;
        m_header = header;
        if (old != nullptr && old != header) {
            destroy(old);
        }
    }

    /// The header, which the caller now owns; the pointer is empty afterwards.
    Header* hand_over() noexcept {
        Header* header = m_header;
        m_header = nullptr;
        return header;
    }

    Header* get() const { return m_header; }
    Header* operator->() const { return m_header; }
    Header& operator*() const { return *m_header; }
    explicit operator bool() const { return m_header != nullptr; }
    friend bool operator==(const RstPrivateHeaderPtr& held, std::nullptr_t) {
        return held.m_header == nullptr;
    }

private:
    static void destroy(Header* header) noexcept {
        static_assert(std::is_base_of_v<RstPrivateHeader, Header>, "holds format-private headers only");
        RstTeardownScope teardown;
        delete header; // virtual: the whole header goes, whichever base Header names
    }

    Header* m_header = nullptr;
};
