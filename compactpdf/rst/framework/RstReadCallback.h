#pragma once

#include "compactpdf/rst/framework/RstReadDecorator.h"

#include <cstdint>

/// A caller's go-on test: callback(user_data) answers a positive value to go on, 0 or below to stop.
struct RstReadCallbackHandler {
    int32_t (*callback)(void* userData) = nullptr;
    void* user_data = nullptr;
};

/// Asks a handler before each line is read and stops the pipeline (status -20) when the handler says so.
/// Made by RstCallback::create. skip, reset, header and line_bytes never ask the handler.
class RstReadCallback : public RstReadDecorator {
public:
    RstReadCallback(RstRead* source, const RstReadCallbackHandler& handler)
        : RstReadDecorator(source), m_handler(handler) {}

    /// Asks the handler; 0 or below reports -20 under "RstCallback::read()" (raised) and answers 0 without
    /// touching the source; otherwise the source's read.
    int read(uint8_t* line) override;

private:
    RstReadCallbackHandler m_handler;
};
