#pragma once
// The labelling pass's row kernel in its plain form, which the fast one (MltP_Top2Bot) must match.

#include "compactpdf/src/MltP.h"

/// One row of the top-to-bottom labelling, pixel by pixel.
void MltP_Top2BotPlain(MltPRun* run, int y, const unsigned char* classAbove, const unsigned char* classRow);
