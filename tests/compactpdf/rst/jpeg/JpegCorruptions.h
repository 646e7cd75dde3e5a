#pragma once

// Damage done to a JPEG stream's entropy-coded data, as a table: each row makes a damaged copy of a whole
// stream. The tests decode the copies with our decoder and with libjpeg (the oracle).

#include "tests/compactpdf/rst/jpeg/LibjpegWarnings.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace jpegtest {

/// Where the entropy-coded data of a stream lies: from the byte after the first SOS segment to the EOI
/// (the end of the stream when it has none).
struct ScanRange {
    size_t begin = 0;
    size_t end = 0;
};

inline ScanRange scan_range(const std::vector<uint8_t>& s) {
    ScanRange r;
    for (size_t i = 2; i + 3 < s.size();) {
        if (s[i] != 0xFF) {
            return r;
        }
        const int marker = s[i + 1];
        const size_t length = static_cast<size_t>(s[i + 2] << 8 | s[i + 3]);
        if (marker == 0xDA) {
            r.begin = i + 2 + length;
            break;
        }
        i += 2 + length;
    }
    r.end = s.size() >= 2 && s[s.size() - 2] == 0xFF && s[s.size() - 1] == 0xD9 ? s.size() - 2 : s.size();
    return r;
}

/// A position near `at` inside the data where two bytes can go in without splitting a stuffed 0xFF 0x00
/// or a marker: the byte before it is not 0xFF.
inline size_t insertion_point(const std::vector<uint8_t>& s, size_t at) {
    while (at > 0 && s[at - 1] == 0xFF) {
        ++at;
    }
    return at;
}

struct Corruption {
    const char* what;
    std::vector<uint8_t> (*make)(const std::vector<uint8_t>& whole);
};

/// The damage of the table; every row leaves the stream's headers alone.
inline const std::vector<Corruption>& corruptions() {
    static const std::vector<Corruption> rows = {
        {"cut at half its bytes, EOI appended",
         [](const std::vector<uint8_t>& w) {
             std::vector<uint8_t> s(w.begin(), w.begin() + static_cast<long>(w.size() / 2));
             if (!s.empty() && s.back() == 0xFF) {
                 s.pop_back();
             }
             s.push_back(0xFF);
             s.push_back(0xD9);
             return s;
         }},
        {"an RST marker inside the scan",
         [](const std::vector<uint8_t>& w) {
             const ScanRange r = scan_range(w);
             std::vector<uint8_t> s = w;
             const size_t at = insertion_point(s, r.begin + (r.end - r.begin) / 2);
             const uint8_t rst[2] = {0xFF, 0xD3};
             s.insert(s.begin() + static_cast<long>(at), rst, rst + 2);
             return s;
         }},
        {"an SOF segment inside the scan",
         [](const std::vector<uint8_t>& w) {
             const ScanRange r = scan_range(w);
             std::vector<uint8_t> s = w;
             const size_t at = insertion_point(s, r.begin + (r.end - r.begin) / 2);
             const uint8_t sof[] = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10,
                                    0x00, 0x10, 0x01, 0x01, 0x11, 0x00};
             s.insert(s.begin() + static_cast<long>(at), sof, sof + sizeof sof);
             return s;
         }},
        {"the data zeroed from its middle to the EOI",
         [](const std::vector<uint8_t>& w) {
             const ScanRange r = scan_range(w);
             std::vector<uint8_t> s = w;
             for (size_t i = r.begin + (r.end - r.begin) / 2; i < r.end; ++i) {
                 s[i] = 0;
             }
             return s;
         }},
        {"200 random bytes in the middle of the data",
         [](const std::vector<uint8_t>& w) {
             const ScanRange r = scan_range(w);
             std::vector<uint8_t> s = w;
             std::mt19937 rng(51);
             const size_t from = r.begin + (r.end - r.begin) / 3;
             for (size_t i = from; i < from + 200 && i < r.end; ++i) {
                 s[i] = static_cast<uint8_t>(rng());
             }
             return s;
         }},
        {"a run of one bits (no Huffman code) in the middle of the data",
         [](const std::vector<uint8_t>& w) {
             const ScanRange r = scan_range(w);
             std::vector<uint8_t> s = w;
             const size_t at = insertion_point(s, r.begin + (r.end - r.begin) / 2);
             for (size_t i = at; i + 1 < at + 8 && i + 1 < r.end; i += 2) {
                 s[i] = 0xFF;
                 s[i + 1] = 0x00;
             }
             return s;
         }},
        {"one bit flipped a third into the data (the first flip there that libjpeg finds)",
         [](const std::vector<uint8_t>& w) {
             const ScanRange r = scan_range(w);
             for (size_t at = r.begin + (r.end - r.begin) / 3; at < r.end; ++at) {
                 std::vector<uint8_t> s = w;
                 s[at] ^= static_cast<uint8_t>(1u << (at % 8));
                 if (libjpeg_verdict(s).damaged()) {
                     return s;
                 }
             }
             return w;
         }},
    };
    return rows;
}

} // namespace jpegtest
