// The folders the hidden buttons start from.
#include "maintenance_fixture.h"


namespace fs = std::filesystem;

namespace upd::testing {
namespace {

// On Windows the fixed folders are on drive c: whatever drive the program was started from:
// a root without a drive letter would be the current drive's.
TEST_F(MaintenanceTest, TheFixedFoldersLieOnDriveC) {
    const MaintenanceSteps fixed(pump, updaterFolder);
#ifdef _WIN32
    EXPECT_EQ(fixed.photoFolder(), "c:\\photo");
    EXPECT_EQ(fixed.moduleFolder(), "c:\\Тарвенит\\ДопСпециальности\\");
#else
    EXPECT_EQ(fixed.photoFolder(), "/photo");
    EXPECT_EQ(fixed.moduleFolder(), "/Тарвенит/ДопСпециальности/");
#endif
    EXPECT_EQ(fixed.removalListPath(), updaterFolder + "res" + files::kSeparator + "files.txt");
}

} // namespace
} // namespace upd::testing
