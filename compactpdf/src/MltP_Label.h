#pragma once
// The labelling passes in their plain form, pixel by pixel, which the fast ones (MltP_Top2Bot,
// MltP_Bot2Top) must match.

#include "compactpdf/src/MltP.h"

/// One row of the top-to-bottom labelling, pixel by pixel.
void MltP_Top2BotPlain(MltPRun* run, int y, const unsigned char* classAbove, const unsigned char* classRow);
/// The bottom-to-top pass, pixel by pixel.
void MltP_Bot2TopPlain(MltPRun* run);
