// The driver check on Windows: what an installer wrote into ODBCINST.INI of either registry
// view, as the survey reads it and as the engine then reports it. The names are this test
// process's own, so that other test programs writing the same keys cannot meet them.
#include "db_test_support.h"

#include "db/odbc_driver_check.h"
#include "db/odbc_engine.h"
#include "db/odbc_handle.h"
#include "platform/win32_path.h"
#include "support/win32_odbc_registration.h"

#include <algorithm>

namespace upd::db::odbc {
namespace {

using upd::testing::OdbcRegistration;

bool has(const std::optional<std::vector<std::string>>& names, const std::string& name) {
    return names && std::find(names->begin(), names->end(), name) != names->end();
}

TEST(OdbcDriverViews, WhatAnInstallerRegisteredIsFoundInItsViewOnly) {
    if (!upd::testing::otherRegistryViewExists()) GTEST_SKIP() << "32-bit Windows has one registry view";
    const int otherBits = kProcessBits == 64 ? 32 : 64;
    struct Case {
        const char* what;
        bool own;
        OdbcRegistration::Parts parts;
        bool registered;
        std::string says;
    };
    const std::string bits = std::to_string(kProcessBits), other = std::to_string(otherBits);
    const Case cases[] = {
        {"own view: registered, not offered", true, {}, true, "зарегистрирован для " + bits + "-разрядных программ"},
        {"own view: its key only", true, {false, true}, true, "зарегистрирован для " + bits + "-разрядных программ"},
        {"other view", false, {}, true,
         "установлен только для " + other + "-разрядных программ, а эта программа " + bits + "-разрядная"},
        {"other view: listed only", false, {true, false}, true, "установлен только для " + other + "-разрядных программ"},
        {"other view: listed, but not as installed", false, {true, false, L"Removed"}, false, "не установлен на этом компьютере"},
    };
    const std::string driver = "Тестовый драйвер " + std::to_string(GetCurrentProcessId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OdbcRegistration registration(files::win32::wide(driver),
                                            c.own ? upd::testing::ownRegistryView() : upd::testing::otherRegistryView(),
                                            c.parts);
        ASSERT_TRUE(registration.ok());
        const OdbcHandle environment = OdbcHandle::environment();
        const DriverSurvey survey = surveyDrivers(environment.get());
        EXPECT_EQ(has(survey.ownView, driver), c.own && c.registered);
        EXPECT_EQ(has(survey.otherView, driver), !c.own && c.registered);
        EXPECT_EQ(std::count(survey.offered.begin(), survey.offered.end(), driver), 0);

        testing::TempFolder folder;
        const std::string path = folder.file("base.accdb");
        testing::makeDatabase(path, "", "CREATE TABLE t (a INTEGER);");
        const std::string before = upd::testing::readFile(testing::fsPath(path));
        OdbcEngine engine(driver);
        try {
            engine.open(path, "");
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DbErrc::DriverMissing);
            EXPECT_NE(e.description().find("Драйвер ODBC '" + driver + "' " + c.says), std::string::npos) << e.description();
        }
        EXPECT_EQ(upd::testing::readFile(testing::fsPath(path)), before);
    }
    // Each registration went with its object.
    const OdbcHandle environment = OdbcHandle::environment();
    const DriverSurvey after = surveyDrivers(environment.get());
    EXPECT_FALSE(has(after.ownView, driver));
    EXPECT_FALSE(has(after.otherView, driver));
}

} // namespace
} // namespace upd::db::odbc
