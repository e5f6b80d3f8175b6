// Which case a driver this process cannot use is, and what the staff are told: from the
// driver manager's list and the registry views alone (the table), and on this machine's own
// driver manager (the survey, and the engine that stops before connecting).
#include "db_test_support.h"

#include "db/odbc_connection_string.h"
#include "db/odbc_driver_check.h"
#include "db/odbc_engine.h"
#include "db/odbc_handle.h"

#include <algorithm>

namespace upd::db::odbc {
namespace {

using Names = std::vector<std::string>;

struct DiagnosisCase {
    const char* what;
    std::string driver;
    DriverSurvey survey;
    int bits;
    DriverState state;
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
};

TEST(OdbcDriverCheck, EachCaseIsToldWithWhatToDo) {
    const std::string ace = kAccessDriver;
    const std::string engine32 = "Установите 32-разрядный Microsoft Access Database Engine (или Access Runtime).";
    const std::string unchanged = "База данных не изменена.";
    const DiagnosisCase cases[] = {
        {"offered, names compared as the driver manager does", " microsoft access DRIVER (*.mdb, *.ACCDB) ",
         {{"SQLite3", ace}, Names{ace}, Names{}}, 32, DriverState::Offered, {}, {"Драйвер"}},
        {"nowhere on 64-bit Windows", ace, {{"SQLite3"}, Names{}, Names{"SQLite3"}}, 32, DriverState::NotInstalled,
         {"Драйвер Microsoft Access '" + ace + "' не установлен на этом компьютере.",
          "Установите Microsoft Access Database Engine (или Access Runtime) той же разрядности, что и Microsoft Office "
          "(обычно 32-разрядный).",
          unchanged},
         {"только для"}},
        {"only for 64-bit programs, seen from a 32-bit one", ace, {{"SQLite3"}, Names{"SQLite3"}, Names{"X", ace}}, 32,
         DriverState::OtherBitnessOnly,
         {"Драйвер Microsoft Access '" + ace + "' установлен только для 64-разрядных программ, а эта программа "
          "32-разрядная и не может им пользоваться. " + engine32 + " " + unchanged},
         {}},
        {"only for 32-bit programs, seen from a 64-bit one", ace, {{}, Names{}, Names{ace}}, 64, DriverState::OtherBitnessOnly,
         {"установлен только для 32-разрядных программ, а эта программа 64-разрядная",
          "Запустите 32-разрядную программу обновления или установите 64-разрядную версию Microsoft Access Database Engine.",
          unchanged},
         {}},
        {"registered for this bitness but not offered", ace, {{}, Names{ace}, Names{ace}}, 32, DriverState::Damaged,
         {"Драйвер Microsoft Access '" + ace + "' зарегистрирован для 32-разрядных программ, но недоступен им",
          "Переустановите Microsoft Access Database Engine (или Access Runtime).", unchanged},
         {"только для"}},
        {"32-bit Windows: one view, only Jet's old driver", ace,
         {{kOldAccessDriver}, Names{kOldAccessDriver}, std::nullopt}, 32, DriverState::NotInstalled,
         {"не установлен на этом компьютере",
          std::string("Есть только старый драйвер '") + kOldAccessDriver + "', он не открывает файлы .accdb.", unchanged},
         {}},
        {"Jet's driver configured and offered", kOldAccessDriver, {{kOldAccessDriver}, Names{}, Names{}}, 32,
         DriverState::Offered, {}, {"Драйвер"}},
        {"no registry views: the driver manager's list is all", "Нет такого", {{"SQLite3"}, std::nullopt, std::nullopt}, 64,
         DriverState::NotInstalled,
         {"Драйвер ODBC 'Нет такого' не установлен на этом компьютере. Установите этот драйвер. " + unchanged},
         {"Access"}},
        {"another driver, only for 64-bit programs", "SQLite3", {{}, Names{}, Names{"sqlite3"}}, 32,
         DriverState::OtherBitnessOnly,
         {"Драйвер ODBC 'SQLite3' установлен только для 64-разрядных программ",
          "Установите 32-разрядную версию этого драйвера."},
         {"Access"}},
    };
    for (const DiagnosisCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DriverDiagnosis d = diagnoseDriver(c.driver, c.survey, c.bits);
        EXPECT_EQ(d.state, c.state);
        if (c.state == DriverState::Offered) {
            EXPECT_EQ(d.message, "");
        }
        for (const std::string& part : c.says) EXPECT_NE(d.message.find(part), std::string::npos) << d.message << "\nlacks: " << part;
        for (const std::string& part : c.saysNot) EXPECT_EQ(d.message.find(part), std::string::npos) << d.message;
    }
}

TEST(OdbcDriverCheck, TheSurveyIsThisProcessDriverManagersList) {
    const OdbcHandle environment = OdbcHandle::environment();
    const DriverSurvey survey = surveyDrivers(environment.get());
    // The tests' driver (Debian's libsqliteodbc), through unixODBC or Wine's odbc32.
    EXPECT_NE(std::find(survey.offered.begin(), survey.offered.end(), kSqliteDriver), survey.offered.end());
#ifdef _WIN32
    EXPECT_TRUE(survey.ownView.has_value());
#else
    EXPECT_FALSE(survey.ownView.has_value());
    EXPECT_FALSE(survey.otherView.has_value());
#endif
}

TEST(OdbcDriverCheck, TheEngineStopsBeforeConnectingAndTheFileStaysAsItWas) {
    testing::TempFolder folder;
    const std::string path = folder.file("base.accdb");
    testing::makeDatabase(path, "", "CREATE TABLE t (a INTEGER); INSERT INTO t (a) VALUES (1);");
    const std::string before = upd::testing::readFile(testing::fsPath(path));
    OdbcEngine engine("Нет такого драйвера");
    for (const bool viaOpen : {false, true}) {
        SCOPED_TRACE(viaOpen ? "open" : "checkDriver");
        try {
            if (viaOpen) {
                engine.open(path, "");
            } else {
                engine.checkDriver();
            }
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DbErrc::DriverMissing);
            EXPECT_NE(e.description().find("Драйвер ODBC 'Нет такого драйвера' не установлен"), std::string::npos)
                << e.description();
        }
    }
    EXPECT_EQ(upd::testing::readFile(testing::fsPath(path)), before);
    // The driver the machine has: no complaint.
    OdbcEngine sqlite(kSqliteDriver);
    EXPECT_NO_THROW(sqlite.checkDriver());
    EXPECT_NO_THROW(sqlite.open(path, ""));
}

} // namespace
} // namespace upd::db::odbc
