#pragma once
// The steps of the TWAIN session that can fail, as the application names them. Where a failure is
// told, the teller picks the words for its step (with the source's condition code).

#include <optional>

enum class TwainStep {
    OpenManager,      ///< MSG_OPENDSM
    OpenSource,       ///< MSG_OPENDS
    EnableSource,     ///< MSG_ENABLEDS
    DisableSource,    ///< MSG_DISABLEDS
    CloseSource,      ///< MSG_CLOSEDS
    CloseManager,     ///< MSG_CLOSEDSM
    ListSources,      ///< MSG_GETFIRST / MSG_GETNEXT
    MemorySetup,      ///< DAT_SETUPMEMXFER
    MemoryTransfer,   ///< DAT_IMAGEMEMXFER
    PendingTransfers, ///< DAT_PENDINGXFERS: ending or resetting transfers
    ImageInfo,        ///< DAT_IMAGEINFO
};

/// The failure of one step: the step that failed; empty when it went well.
using StepFailure = std::optional<TwainStep>;

/// The step's name, for the log.
const char* TwainStepName(TwainStep step);
