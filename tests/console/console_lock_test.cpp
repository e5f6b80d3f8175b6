// Two console updaters on one package folder, as a double click or the shell starts them:
// one installs the release, the other waits for it and installs it again or says that
// another update runs; neither spoils the other's work.
#include "install/package_lock.h"
#include "registry/file_registry_backend.h"
#include "registry/installation_registry.h"
#include "support/folder_snapshot.h"
#include "support/installation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace upd;
using upd::testing::Installation;
using upd::testing::readFile;
using upd::testing::snapshotOf;
using upd::testing::writeFile;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kRunningBox =
    "Внимание!: Обновление этой программы уже выполняется другой копией программы обновления. Дождитесь его "
    "завершения!";

// Starts the console updater of the installation with its output in files named `tag`.
pid_t startUpdater(const Installation& inst, const std::string& tag, const std::vector<std::string>& extra = {}) {
    const std::string exe = inst.updaterFolder + "update_3_2";
    if (!fs::exists(exe)) fs::copy_file(std::string(UPDATE_BINARY_DIR) + "/console/update_3_2_console", exe);
    const std::string out = (inst.dir / (tag + ".out")).string(), err = (inst.dir / (tag + ".err")).string();
    std::vector<std::string> args = {exe, "--console", "--registry", inst.registryPath};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

int exitCodeOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string installedVersion(const Installation& inst) {
    return InstallationRegistry(std::make_unique<FileRegistryBackend>(inst.registryPath)).Read("mirela", "ProgrammVersion", "");
}

// Large enough that the first run is still at work when the second starts.
std::vector<tools::ZipEntryInput> largeRelease() {
    std::vector<tools::ZipEntryInput> entries = {{"Веспер/mirela.exe", "new shell program", true},
                                                 {"top.dll", std::string(5000, '\x07'), false}};
    for (int i = 0; i < 400; ++i) {
        std::string data(48 * 1024, '\0');
        for (size_t j = 0; j < data.size(); ++j) data[j] = static_cast<char>((i * 7919 + j * 31 + (j >> 5)) % 251);
        entries.push_back({"Кордеваль/Данные/файл " + std::to_string(i) + ".bin", data, i % 2 == 0});
    }
    return entries;
}

TEST(ConsoleLock, TwoUpdatersStartedTogetherInstallTheReleaseOnce) {
    const std::vector<tools::ZipEntryInput> release = largeRelease();
    Installation inst("3.1", release);
    upd::testing::writeFile(inst.packageFolder + "top.dll", "old library");
    for (int i = 0; i < 400; i += 3)
        writeFile(inst.packageFolder + "Кордеваль/Данные/файл " + std::to_string(i) + ".bin", "old data");
    const fs::path pristine = inst.dir / "pristine";
    fs::copy(inst.packageFolder, pristine, fs::copy_options::recursive);
    const std::string registry = readFile(inst.registryPath);
    const auto old = snapshotOf(inst.packageFolder);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(inst.packageFolder);
        fs::copy(pristine, inst.packageFolder, fs::copy_options::recursive);
        writeFile(inst.registryPath, registry);

        const pid_t first = startUpdater(inst, "first");
        std::this_thread::sleep_for(200ms);
        const pid_t second = startUpdater(inst, "second");
        const int codes[] = {exitCodeOf(first), exitCodeOf(second)};
        const char* tags[] = {"first", "second"};
        int succeeded = 0;
        for (int i = 0; i < 2; ++i) {
            const std::string err = readFile(inst.dir / (std::string(tags[i]) + ".err"));
            EXPECT_TRUE(codes[i] == 0 || codes[i] == 12) << tags[i] << " exited " << codes[i] << ": " << err;
            if (codes[i] == 0) ++succeeded;
            if (codes[i] == 12) {
                EXPECT_NE(err.find(kRunningBox), std::string::npos) << err;
            }
        }
        EXPECT_GE(succeeded, 1);

        // Every file of the release is whole and new, the others as they were, nothing else.
        const auto after = snapshotOf(inst.packageFolder);
        for (const tools::ZipEntryInput& entry : release) {
            if (entry.name.back() == '/') continue;
            ASSERT_TRUE(after.count(entry.name)) << entry.name;
            EXPECT_EQ(after.at(entry.name).content, entry.data) << entry.name;
        }
        for (const auto& [name, node] : old) {
            const bool inRelease =
                std::any_of(release.begin(), release.end(), [&](const auto& e) { return e.name == name; });
            if (!node.folder && !inRelease) {
                ASSERT_TRUE(after.count(name)) << name;
                EXPECT_EQ(after.at(name).content, node.content) << name;
            }
        }
        for (const auto& [name, node] : after) {
            EXPECT_NE(name.rfind(".update_3_2", 0), 0u) << name;
        }
        EXPECT_EQ(installedVersion(inst), "3.2");
    }
}

// Against a folder another run holds past the wait: exit code 12 and nothing changed, for the
// update and for a catalogue step that writes into the package folder.
TEST(ConsoleLock, AHeldPackageFolderEndsWithItsOwnCodeAndChangesNothing) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--step", "TransferAdress"}}) {
        SCOPED_TRACE(args.empty() ? "update" : args[1]);
        Installation inst;
        fs::create_directories(inst.installFolder + "OtherBase");
        install::PackageLock other;
        ASSERT_TRUE(other.take(inst.packageFolder, 0ms));
        const auto before = snapshotOf(inst.dir.path());

        const int code = exitCodeOf(startUpdater(inst, "run", args));
        EXPECT_EQ(code, 12);
        const std::string err = readFile(inst.dir / "run.err");
        EXPECT_NE(err.find(kRunningBox), std::string::npos) << err;
        auto after = snapshotOf(inst.dir.path());
        for (const char* output : {"run.out", "run.err", "update/update_3_2"}) after.erase(output);
        EXPECT_EQ(after, before);
    }
}

} // namespace
