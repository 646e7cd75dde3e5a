#pragma once
// A test fixture with a memory device context holding a 32 x 16 bitmap, for drawing tests.

#include "tests/platform/ui/MemoryDcFixture.h"

using MemoryDcTest = ui_test::MemoryDcFixture<32, 16>;
