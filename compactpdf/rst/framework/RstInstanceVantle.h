#pragma once

#include "compactpdf/rst/framework/VantleStage.h"

/// The stage record a stage reader (RstReadVantle) carries of its own: it shows the reader's source node
/// to a stage as that stage's source stage, so that a transform stage can stand between two nodes.
/// info gives the source node's header as a VantleImageInfo (answering 1); read(line) reads one line of
/// the source node into line (1 when a line came, else 0); free releases nothing and only tells the reader
/// that the stage above it is gone (its header is fetched again and its line count starts at 0), answering
/// 1. Status 1; no fields beyond the stage head.
class RstInstanceVantle : public VantleStage {
protected:
    RstInstanceVantle();
    ~RstInstanceVantle() = default;

    RstInstanceVantle(const RstInstanceVantle&) = delete;
    RstInstanceVantle& operator=(const RstInstanceVantle&) = delete;

private:
    static int32_t source_info(VantleStage* stage, void* info);
    static int32_t source_read(VantleStage* stage, void* line);
    static int32_t source_free(VantleStage* stage);
};
