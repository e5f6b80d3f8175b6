// The operations that support staff run by name (the console's --step): one table from
// name to operation, in the order an upgrade of a school takes them.
#pragma once

#include <span>
#include <string_view>

namespace upd {

class TfmMain;

struct CatalogueStep {
    std::string_view name;
    bool (*run)(TfmMain& form);  // the operation's success flag
    // Writes into the package folder: runs only while holding its lock, as the update does.
    bool writesPackageFolder = false;
    // Opens databases: runs only when the database engine's driver is available.
    bool opensDatabases = false;
};

enum class StepResult {
    Completed,
    Failed,
    UpdateRunning,  // another run held the package folder past the wait; the step did not run
    DriverMissing,  // the database driver is not available to this process; the step did not run
};

// Runs a step, under the package folder's lock where it writes there, and for a step that
// opens databases only after a box has said why when their driver is not available.
StepResult runCatalogueStep(TfmMain& form, const CatalogueStep& step);

std::span<const CatalogueStep> stepCatalogue();

// The step of that name, or nullptr.
const CatalogueStep* findCatalogueStep(std::string_view name);

} // namespace upd
