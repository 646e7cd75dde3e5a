/*
 * Gives the steps of a TWAIN session their fixed texts for the log. They are string literals, so
 * the pointer stays valid and is not freed.
 */
#include "scandesk/app/TwainStep.h"

const char* TwainStepName(TwainStep step) {
    switch (step) {
    case TwainStep::OpenManager:
        return "OpenDSM";
    case TwainStep::OpenSource:
        return "OpenDS";
    case TwainStep::EnableSource:
        return "EnableDS";
    case TwainStep::DisableSource:
        return "DisableDS";
    case TwainStep::CloseSource:
        return "CloseDS";
    case TwainStep::CloseManager:
        return "CloseDSM";
    case TwainStep::ListSources:
        return "GetDSList";
    case TwainStep::MemorySetup:
        return "SetupMemXfer";
    case TwainStep::MemoryTransfer:
        return "ImageMemXfer";
    case TwainStep::PendingTransfers:
        return "PendingXfers";
    case TwainStep::ImageInfo:
        return "ImageInfo";
    }
    // Reached only by a value outside the enumerators; a new step needs its own case above.
    return "?";
}
