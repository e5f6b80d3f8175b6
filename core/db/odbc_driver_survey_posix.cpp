#include "db/odbc_driver_check.h"

#include "db/odbc_api.h"
#include "db/odbc_handle.h"

namespace upd::db::odbc {

// unixODBC: its list (odbcinst.ini) is all there is; no registry, no views.
DriverSurvey surveyDrivers(void* environment) {
    DriverSurvey survey;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[1024];
        SQLCHAR attributes[2];
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        const SQLRETURN rc = SQLDrivers(environment, direction, name, sizeof name, &nameLength, attributes,
                                        sizeof attributes, &attributesLength);
        if (rc == SQL_NO_DATA) break;
        // Only the attributes are cut short by their small buffer; a name as long as this one
        // names no driver the program is set to.
        if (!SQL_SUCCEEDED(rc)) throw errorOf(diagnostics(SQL_HANDLE_ENV, environment), "Не удалось получить список драйверов ODBC.");
        survey.offered.emplace_back(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    return survey;
}

} // namespace upd::db::odbc
