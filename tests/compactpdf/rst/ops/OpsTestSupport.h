#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace opstest {

/// A raw image held in memory: rows of width x samples bytes (8 bits) or packed bits (1 bit).
struct Image {
    int width = 0;
    int height = 0;
    int samples = 1;
    int bits = 8;
    std::vector<std::vector<uint8_t>> rows;

    uint8_t at(int x, int y, int c = 0) const {
        if (bits == 1) {
            return static_cast<uint8_t>(
                (rows[static_cast<size_t>(y)][static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1);
        }
        return rows[static_cast<size_t>(y)][static_cast<size_t>(x * samples + c)];
    }
};

inline Image make_image(int width, int height, int samples,
                        const std::function<uint8_t(int, int, int)>& value) {
    Image im;
    im.width = width;
    im.height = height;
    im.samples = samples;
    im.rows.assign(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width * samples)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < samples; ++c) {
                im.rows[static_cast<size_t>(y)][static_cast<size_t>(x * samples + c)] = value(x, y, c);
            }
        }
    }
    return im;
}

inline Image make_bits(int width, int height, const std::function<int(int, int)>& bit) {
    Image im;
    im.width = width;
    im.height = height;
    im.bits = 1;
    im.rows.assign(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (bit(x, y)) {
                im.rows[static_cast<size_t>(y)][static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return im;
}

inline Image random_image(int width, int height, int samples, uint32_t seed) {
    std::mt19937 rng(seed);
    return make_image(width, height, samples,
                      [&](int, int, int) { return static_cast<uint8_t>(rng() & 0xFF); });
}

/// A reader node serving the image under a raw header with an optional colour type.
inline rsttest::FakeLineSource* source_of(const Image& im, const RstColorType* colorType = nullptr) {
    RstHeader h = rsttest::make_header(im.width, im.height, im.bits, im.samples);
    h.color_type = colorType;
    return new rsttest::FakeLineSource(h, im.rows);
}

/// Reads every line of node into an image of the node's header and releases the node.
inline Image drain(RstRoot* node) {
    Image im;
    auto* reader = dynamic_cast<RstRead*>(node);
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) {
        return im;
    }
    const RstHeader h(node);
    im.width = h.width;
    im.height = h.height;
    im.samples = h.samples_per_pixel;
    im.bits = h.bits_per_sample;
    im.rows = rsttest::read_all(reader);
    node->release();
    return im;
}

/// The inputs handed to a factory under test; a refused factory leaves them with the caller, so they are
/// released when the record goes.
struct Inputs {
    std::vector<RstRoot*> nodes;
    template <class T> T* operator()(T* node) {
        nodes.push_back(node);
        return node;
    }
    ~Inputs() {
        for (RstRoot* node : nodes) {
            node->release();
        }
    }
};

/// Runs create with failures recorded; expects null and answers the last report (status, text). The
/// inputs create registers are released afterwards.
inline std::pair<int32_t, std::string> refusal(const std::function<RstRoot*(Inputs&)>& create) {
    rsttest::ReportRecorder recorder;
    Inputs inputs;
    RstRoot* result = create(inputs);
    EXPECT_EQ(result, nullptr);
    if (recorder.all().empty()) {
        ADD_FAILURE() << "no report";
        return {0, ""};
    }
    return {recorder.all().back().status, recorder.all().back().text};
}

} // namespace opstest
