#include "app/step_catalogue.h"

#include "app/main_form.h"
#include "install/package_lock.h"

namespace upd {

namespace {

// The steps on the database open on ADOConnection1 first open the user's database when that
// connection has none.
template <bool (*Step)(MigrationSteps&)>
bool onUserBase(TfmMain& form) {
    return form.migration.onUserBase([&form] { return Step(form.migration); });
}

constexpr CatalogueStep databaseStep(std::string_view name, bool (*run)(TfmMain&), bool writesPackageFolder = false) {
    return {name, run, writesPackageFolder, true};
}

constexpr CatalogueStep kSteps[] = {
    {"Button2Click",
     [](TfmMain& f) {
         f.Button2Click();
         f.pump.processPendingEvents();  // the queued progress messages move the bar
         return f.download.completed();
     }},
    {"Button4Click", [](TfmMain& f) { f.Button4Click(); return true; }},
    // The module folder it cleans is the package's own on the schools' machines.
    {"Button5Click", [](TfmMain& f) { f.maintenance.Button5Click(); return true; }, true},
    databaseStep("AddColumnGrafikHours", onUserBase<[](MigrationSteps& m) { return m.schema.AddColumnGrafikHours(); }>),
    databaseStep("AddColumnGruppa", onUserBase<[](MigrationSteps& m) { return m.schema.AddColumnGruppa(); }>),
    databaseStep("AddColumnStudent", onUserBase<[](MigrationSteps& m) { return m.schema.AddColumnStudent(); }>),
    databaseStep("AddColumnTeach_obj", onUserBase<[](MigrationSteps& m) { return m.schema.AddColumnTeach_obj(); }>),
    databaseStep("CreateTableGrafikVojdenija", onUserBase<[](MigrationSteps& m) { return m.schema.CreateTableGrafikVojdenija(); }>),
    databaseStep("CreateTableSpravka", onUserBase<[](MigrationSteps& m) { return m.schema.CreateTableSpravka(); }>),
    databaseStep("modify_stroenie", onUserBase<[](MigrationSteps& m) { m.schema.modify_stroenie(); return true; }>),
    databaseStep("FillCategory_tc", onUserBase<[](MigrationSteps& m) { return m.categories.fillCategories(); }>),
    databaseStep("FillNewCategory_tc", onUserBase<[](MigrationSteps& m) { return m.categories.fillNewCategory(); }>),
    databaseStep("Update_vus_845", onUserBase<[](MigrationSteps& m) { return m.categories.updateVus845(); }>),
    databaseStep("UpdateBase", [](TfmMain& f) { return f.migration.upgrades.updateBase(); }),
    databaseStep("UpdateBase_QN", [](TfmMain& f) { return f.migration.upgrades.updateBaseQN(); }),
    // Copies the address base into the package folder when it has none.
    databaseStep("TransferAdress", [](TfmMain& f) { return f.migration.addresses.TransferAdress(); }, true),
    databaseStep("Update_base_adress", [](TfmMain& f) { return f.migration.addresses.updateBaseAdress(); }),
};

} // namespace

std::span<const CatalogueStep> stepCatalogue() { return kSteps; }

StepResult runCatalogueStep(TfmMain& form, const CatalogueStep& step) {
    install::PackageLock lock;
    // Before the lock: a step that cannot run should not wait for another run to end.
    if (step.opensDatabases && !form.databases.driverAvailable()) return StepResult::DriverMissing;
    if (step.writesPackageFolder && !form.lockPackageFolder(lock)) return StepResult::UpdateRunning;
    return step.run(form) ? StepResult::Completed : StepResult::Failed;
}

const CatalogueStep* findCatalogueStep(std::string_view name) {
    for (const CatalogueStep& step : kSteps)
        if (step.name == name) return &step;
    return nullptr;
}

} // namespace upd
