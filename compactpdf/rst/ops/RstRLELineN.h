#pragma once

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

/// One record of a value-run line (coding 16): the sample value in the first bytes of a 4-byte slot,
/// then the first and last column of the run. The terminator has value 0 and columns -1, -1.
struct RstRLEValueRun {
    uint8_t value_slot[4];
    int32_t start;
    int32_t end;
};
static_assert(sizeof(RstRLEValueRun) == 12, "a value-run record is 12 bytes");

/// A growable array of value runs of one line of a one-channel T-sample image (T = uint8_t, uint16_t or
/// uint32_t): the builder of coding-16 lines.
///
/// Two forms: the owning form allocates capacity + 1 records and may grow by 128 runs; the borrowed form
/// writes into the caller's line buffer (capacity = buffer bytes / 12 - 1) and never grows, so runs past
/// its capacity are dropped.
template <typename T> class RstRLELineN {
    static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>,
                  "value runs hold 8-, 16- or 32-bit samples");

public:
    /// Owning form with room for capacity runs besides the terminator; runs is null after a reported
    /// allocation failure.
    explicit RstRLELineN(int32_t capacity)
        : capacity(capacity), count(0), cursor(0), owns(true), runs(nullptr) {
        new_buf();
    }

    /// Borrowed form over bufferBytes bytes of the caller's line buffer.
    RstRLELineN(void* buffer, int32_t bufferBytes)
        : capacity(bufferBytes / 12 - 1), count(0), cursor(0), owns(false),
          runs(static_cast<RstRLEValueRun*>(buffer)) {}

    ~RstRLELineN() {
        if (owns) {
            delete[] runs;
        }
    }

    RstRLELineN(const RstRLELineN&) = delete;
    RstRLELineN& operator=(const RstRLELineN&) = delete;

    /// Allocates capacity + 1 records with every start and end -1 (values untouched) and uses them.
    /// Reports -1 "RstRLELineN::new_buf()" and leaves runs null when that fails.
    void new_buf() {
        runs = allocate(capacity + 1);
        if (runs == nullptr) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstRLELineN::new_buf()");
        }
    }

    /// Grows an owned array by 128 runs, keeping the runs written so far. False, with nothing changed,
    /// for the borrowed form or (after reporting -1 "RstRLELineN::expand_buf()") when memory runs out.
    bool expand_buf() {
        if (!owns) {
            return false;
        }
        RstRLEValueRun* grown = allocate(capacity + 129);
        if (grown == nullptr) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstRLELineN::expand_buf()");
            return false;
        }
        if (runs != nullptr && count > 0) {
            std::memcpy(grown, runs, static_cast<size_t>(count) * sizeof(RstRLEValueRun));
        }
        delete[] runs;
        runs = grown;
        capacity += 128;
        return true;
    }

    /// Appends the run {value, start, end}; a run that finds no room (full borrowed line, or a failed
    /// growth) is dropped and the line goes on.
    void push(T value, int32_t start, int32_t end) {
        if (count >= capacity && !expand_buf()) {
            return;
        }
        put(count, value, start, end);
        ++count;
    }

    /// Writes the terminator after the runs and answers the line size 12 * (count + 1); 0 when there is
    /// no room for it.
    int32_t close() {
        if (count > capacity && !expand_buf()) {
            return 0;
        }
        if (runs == nullptr) {
            return 0;
        }
        put(count, T(0), -1, -1);
        return 12 * (count + 1);
    }

    /// The sample value of record i.
    T value(int32_t i) const {
        T v;
        std::memcpy(&v, runs[i].value_slot, sizeof(T));
        return v;
    }

    int32_t capacity;     ///< runs the array holds besides the terminator
    int32_t count;        ///< runs written so far
    int32_t cursor;       ///< index of the next run to visit
    bool owns;            ///< the array was allocated by this object
    RstRLEValueRun* runs; ///< capacity + 1 records

private:
    static RstRLEValueRun* allocate(int32_t records) {
        if (records <= 0) {
            return nullptr;
        }
        RstRLEValueRun* array = new (std::nothrow) RstRLEValueRun[static_cast<size_t>(records)];
        if (array != nullptr) {
            for (int32_t i = 0; i < records; ++i) {
                std::memset(array[i].value_slot, 0, sizeof array[i].value_slot);
                array[i].start = -1;
                array[i].end = -1;
            }
        }
        return array;
    }

    void put(int32_t i, T value, int32_t start, int32_t end) {
        std::memset(runs[i].value_slot, 0, sizeof runs[i].value_slot);
        std::memcpy(runs[i].value_slot, &value, sizeof(T));
        runs[i].start = start;
        runs[i].end = end;
    }
};
