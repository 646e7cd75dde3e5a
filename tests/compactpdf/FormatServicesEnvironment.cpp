// Test programs of the library's readers hand the readers' services down before their first case, as the
// library does when it is loaded: the services that lower folders take from the folders above them are
// then there whichever readers a case drives.

#include "compactpdf/rst/formats/RstFormatServices.h"

#include <gtest/gtest.h>

namespace {

class FormatServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { RstFormatServices::install(); }
};

[[maybe_unused]] ::testing::Environment* const g_formatServices =
    ::testing::AddGlobalTestEnvironment(new FormatServicesEnvironment);

} // namespace
