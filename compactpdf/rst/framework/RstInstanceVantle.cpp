#include "compactpdf/rst/framework/RstInstanceVantle.h"

#include "compactpdf/rst/framework/RstReadVantle.h"

RstInstanceVantle::RstInstanceVantle() : VantleStage{1, &source_info, &source_read, &source_free} {}

int32_t RstInstanceVantle::source_info(VantleStage* stage, void* info) {
    auto* reader = static_cast<RstReadVantle*>(static_cast<RstInstanceVantle*>(stage));
    return reader->serve_info(static_cast<VantleImageInfo*>(info));
}

int32_t RstInstanceVantle::source_read(VantleStage* stage, void* line) {
    auto* reader = static_cast<RstReadVantle*>(static_cast<RstInstanceVantle*>(stage));
    return reader->serve_read(static_cast<uint8_t*>(line));
}

int32_t RstInstanceVantle::source_free(VantleStage* stage) {
    auto* reader = static_cast<RstReadVantle*>(static_cast<RstInstanceVantle*>(stage));
    reader->serve_free();
    return 1;
}
