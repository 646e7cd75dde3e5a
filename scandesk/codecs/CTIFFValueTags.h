#pragma once
// All entry classes of the TIFF tag model.

#include "scandesk/codecs/CASCIIValueTIFFTag.h"
#include "scandesk/codecs/CBinaryValueTIFFTag.h"
#include "scandesk/codecs/CFloatValueTIFFTag.h"
#include "scandesk/codecs/CLongValueTIFFTag.h"
