#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

/// Positioning shared by the file storages, over a file class that offers raw_tell and
/// raw_seek(offset, whence). A storage holds at most 2^31 - 1 bytes: longer files are seen up to there.
/// Every failure answers a neutral value and leaves the position where it was.
template <class File> class PosixStorage : public File {
protected:
    static int32_t clamp_offset(int64_t offset) {
        return static_cast<int32_t>(std::clamp<int64_t>(offset, 0, std::numeric_limits<int32_t>::max()));
    }

    /// The current offset, -1 when unknown.
    int32_t position() {
        const int64_t pos = File::raw_tell();
        return pos < 0 ? -1 : clamp_offset(pos);
    }

    /// The end offset, found by a seek to the end and back; -1 when unknown.
    int32_t end_offset() {
        const int64_t old = File::raw_tell();
        if (old < 0)
            return -1;
        const int64_t end = File::raw_seek(0, SEEK_END);
        File::raw_seek(old, SEEK_SET);
        return end < 0 ? -1 : clamp_offset(end);
    }

    /// Relative move clamped into [0, end]; answers the distance moved, 0 when a seek failed.
    int32_t move_clamped(int32_t d) {
        if (d == 0)
            return 0;
        const int32_t old = position();
        const int32_t end = end_offset();
        if (old < 0 || end < 0)
            return 0;
        const int64_t target = std::clamp<int64_t>(int64_t{old} + d, 0, end);
        if (File::raw_seek(target, SEEK_SET) < 0)
            return 0;
        return static_cast<int32_t>(target - old);
    }

    /// Absolute position clamped into [0, end]; answers it, 0 when the seek failed.
    int32_t seek_clamped(int32_t pos) {
        const int32_t end = end_offset();
        if (end < 0)
            return 0;
        const int32_t target = std::clamp<int32_t>(pos, 0, end);
        if (File::raw_seek(target, SEEK_SET) < 0)
            return 0;
        return target;
    }

    /// Position end + d clamped into [0, end]; answers the position minus end, 0 when the seek failed.
    int32_t seek_from_end_clamped(int32_t d) {
        const int32_t end = end_offset();
        if (end < 0)
            return 0;
        const int64_t target = std::clamp<int64_t>(int64_t{end} + d, 0, end);
        if (File::raw_seek(target, SEEK_SET) < 0)
            return 0;
        return static_cast<int32_t>(target - end);
    }
};
