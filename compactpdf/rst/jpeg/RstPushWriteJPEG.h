#pragma once

#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstPushWriteVantle.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstWriteJPEGVantleHeader.h"

/// A push writer whose lines are coded as a baseline JPEG stream into an output storage.
class RstPushWriteJPEG : public RstPushWriteVantle {
public:
    /// The writer over storage (not owned) for lines described by header, initiated (the stream headers are
    /// written); null after a report. Storage null or bad: -2; colour map, coded lines or other than 8 bits
    /// per sample: -3; other than 1 or 3 samples: -3; all "RstPushWriteJPEG::create()". Without option: 4:4:4
    /// at quality 75, 200 x 200 dpi, with the application segment. fillOrder non-zero bit-reverses the bytes.
    static RstPushWriteJPEG* create(OutputStorage* storage, const RstHeader& header,
                                    const RstWriteJPEGOption* option, int fillOrder);

    /// The header of the coded stream (coding JPEG).
    void header(RstHeader& out) override;

    /// The application-marker mode the stage was made with (1 JFIF, 4 G3FAX, 8 none).
    uint32_t marker_mode() const { return m_markerMode; }

protected:
    VantleStage* create_stage() override;
    int32_t start_stage(VantleStage* stage) override;

private:
    RstPushWriteJPEG(OutputStorage* storage, const RstHeader& header, const RstWriteJPEGOption& option,
                     int fillOrder);

    RstWriteJPEGOption m_option;
    RstWriteJPEGVantleHeader m_stageHeader;
    uint32_t m_markerMode = 8;
};
