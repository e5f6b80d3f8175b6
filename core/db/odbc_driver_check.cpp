#include "db/odbc_driver_check.h"

#include "db/db_error.h"
#include "db/odbc_connection_string.h"
#include "platform/text.h"

#include <algorithm>

namespace upd::db::odbc {
namespace {

bool sameDriver(const std::string& a, const std::string& b) { return text::equalsIgnoreCase(text::trim(a), text::trim(b)); }

bool listed(const std::vector<std::string>& names, const std::string& driver) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return sameDriver(name, driver); });
}

bool listed(const std::optional<std::vector<std::string>>& names, const std::string& driver) {
    return names && listed(*names, driver);
}

bool isAccessDriver(const std::string& driver) {
    return sameDriver(driver, kAccessDriver) || sameDriver(driver, kOldAccessDriver);
}

std::string bitness(int bits) { return std::to_string(bits) + "-разрядн"; }

} // namespace

DriverDiagnosis diagnoseDriver(const std::string& driver, const DriverSurvey& survey, int processBits) {
    if (listed(survey.offered, driver)) return {};
    const bool access = isAccessDriver(driver);
    const int otherBits = processBits == 64 ? 32 : 64;
    const std::string subject = (access ? "Драйвер Microsoft Access '" : "Драйвер ODBC '") + text::trim(driver) + "'";
    // Access's engine comes as a product of its own; another driver's maker is not known here.
    const std::string engine = "Microsoft Access Database Engine (или Access Runtime)";

    DriverDiagnosis d;
    if (listed(survey.ownView, driver)) {
        d.state = DriverState::Damaged;
        d.message = subject + " зарегистрирован для " + bitness(processBits) +
                    "ых программ, но недоступен им: его установка повреждена. " +
                    (access ? "Переустановите " + engine : std::string("Переустановите этот драйвер")) + ".";
    } else if (listed(survey.otherView, driver)) {
        d.state = DriverState::OtherBitnessOnly;
        d.message = subject + " установлен только для " + bitness(otherBits) + "ых программ, а эта программа " +
                    bitness(processBits) + "ая и не может им пользоваться. ";
        if (processBits == 32)
            d.message += access ? "Установите 32-разрядный " + engine + "." : std::string("Установите 32-разрядную версию этого драйвера.");
        else
            d.message += "Запустите 32-разрядную программу обновления или установите 64-разрядную версию " +
                         std::string(access ? "Microsoft Access Database Engine" : "этого драйвера") + ".";
    } else {
        d.state = DriverState::NotInstalled;
        d.message = subject + " не установлен на этом компьютере. " +
                    (access ? "Установите " + engine + " той же разрядности, что и Microsoft Office (обычно 32-разрядный)."
                            : std::string("Установите этот драйвер."));
    }
    // Windows of old brings Jet's driver, which the staff may take for Access's.
    if (sameDriver(driver, kAccessDriver) && listed(survey.offered, kOldAccessDriver))
        d.message += " Есть только старый драйвер '" + std::string(kOldAccessDriver) + "', он не открывает файлы .accdb.";
    d.message += " База данных не изменена.";
    return d;
}

void requireDriver(const std::string& driver, void* environment) {
    const DriverDiagnosis d = diagnoseDriver(driver, surveyDrivers(environment), kProcessBits);
    if (d.state != DriverState::Offered) throw DbError(DbErrc::DriverMissing, d.message);
}

} // namespace upd::db::odbc
