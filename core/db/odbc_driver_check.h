// Whether this process can reach the ODBC driver it is set to use, and when it cannot, why.
// A process loads only drivers of its own bitness: the schools' machines often have Access's
// engine for 64-bit programs only (it follows the bitness of Office), which this 32-bit
// program cannot use, and the driver manager then only says "data source name not found".
// The survey of the machine is platform code (odbc_driver_survey_*.cpp); what it means and
// what the user is told is decided here, from the survey alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace upd::db::odbc {

// The driver of Access's old Jet engine, which opens .mdb files only.
inline constexpr const char* kOldAccessDriver = "Microsoft Access Driver (*.mdb)";

// This process's bitness.
inline constexpr int kProcessBits = static_cast<int>(sizeof(void*) * 8);

// The drivers of this machine as this process finds them.
struct DriverSurvey {
    std::vector<std::string> offered;  // the driver manager's list for this process
    // The drivers registered (ODBCINST.INI) in this process's registry view and in the other
    // bitness' view; nullopt where there is no such view (no registry views off Windows, no
    // other view on 32-bit Windows).
    std::optional<std::vector<std::string>> ownView;
    std::optional<std::vector<std::string>> otherView;
};

enum class DriverState {
    Offered,           // the driver manager offers it: nothing to report
    NotInstalled,      // nowhere on the machine
    OtherBitnessOnly,  // registered only for programs of the other bitness
    Damaged,           // registered for this bitness, yet the driver manager does not offer it
};

struct DriverDiagnosis {
    DriverState state = DriverState::Offered;
    std::string message;  // for the school's staff: what is wrong and what to do; empty when offered
};

// Driver names compare without letter case and outer blanks, as the driver manager's do.
DriverDiagnosis diagnoseDriver(const std::string& driver, const DriverSurvey& survey, int processBits);

// The survey through the driver manager of `environment` (an ODBC 3 environment handle) and,
// on Windows, the registry's ODBCINST.INI in both views. Fails with a DbError when the driver
// manager cannot list its drivers.
DriverSurvey surveyDrivers(void* environment);

// Fails with DbErrc::DriverMissing, worded by diagnoseDriver, when the driver manager of
// `environment` does not offer `driver`.
void requireDriver(const std::string& driver, void* environment);

} // namespace upd::db::odbc
