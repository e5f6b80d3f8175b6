#include "app/entry_ledger.h"

#include "archive/output_folder.h"
#include "platform/fs_path.h"
#include "ui/display_text.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace upd {

namespace {

namespace fs = std::filesystem;

bool arrivedAt(const std::string& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(files::pathOf(path), ec);
    return fs::is_regular_file(status) || fs::is_directory(status);
}

// The files and folders the staging folder holds, by their names below it: one listing
// instead of a look at each entry of its own, which costs a system call per entry.
std::unordered_set<std::string> stagedNames(const std::string& staging) {
    std::unordered_set<std::string> names;
    std::error_code ec;
    fs::recursive_directory_iterator it(files::pathOf(staging), fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const bool link = it->is_symlink(ec);
        if (ec || link || !(it->is_regular_file(ec) || it->is_directory(ec))) continue;
        const std::string path = files::textOf(it->path());
        if (path.size() > staging.size()) names.insert(path.substr(staging.size()));
    }
    return names;
}

const char* const kWrongPassword = "пароль архива не подошёл";

} // namespace

void EntryLedger::start(std::string stagingFolder, size_t expected) {
    *this = EntryLedger{};
    staging_ = std::move(stagingFolder);
    expected_ = expected;
}

void EntryLedger::passwordRefused() { passwordRefused_ = true; }

// A refused password is the cause only of the attempt it was asked for: the archive skips
// that entry, with nothing written and no failure report.
void EntryLedger::ended(const std::string& entry) {
    attempts_.push_back({entry, passwordRefused_ ? std::optional<std::string>(kWrongPassword) : std::nullopt});
    passwordRefused_ = false;
}

// The end event comes before the failure report: the report belongs to the attempt that
// just ended, and whatever stands in the staging folder under its name is not the entry.
void EntryLedger::failed(const std::string& entry, const std::string& cause) {
    if (!attempts_.empty() && !attempts_.back().cause && attempts_.back().entry == entry)
        attempts_.back().cause = cause;
    else
        attempts_.push_back({entry, cause});
}

std::optional<std::string> EntryLedger::problem() const {
    const std::unordered_set<std::string> staged = stagedNames(staging_);
    const auto arrived = [&](const std::string& entry) {
        // Where the entry landed: its name parts as Windows stores them, for an entry
        // "Иванов И.И./снимок.txt" the file "Иванов И.И/снимок.txt".
        const std::optional<std::string> landed = landingPath(entry);
        if (!landed) return false;
        // A name the listing spells otherwise (letter case) is looked at.
        return staged.count(*landed) > 0 || arrivedAt(staging_ + *landed);
    };
    size_t arrivedCount = 0;
    std::vector<std::pair<std::string, std::string>> problems;  // entry, cause; in order
    for (const Attempt& attempt : attempts_) {
        if (attempt.cause) {
            problems.emplace_back(attempt.entry, *attempt.cause);
        } else if (arrived(attempt.entry)) {
            ++arrivedCount;
            // A retry that succeeded mends what the earlier attempt reported.
            std::erase_if(problems, [&](const auto& p) { return p.first == attempt.entry; });
        } else {
            // Ended without arriving and without a report: whatever became of the file (a
            // run that removed the staging folder under this one), nothing tells why, and
            // the password is not to blame: a refusal is recorded with its attempt.
            problems.emplace_back(attempt.entry, "файл не записан");
        }
    }
    if (arrivedCount >= expected_ && problems.empty()) return std::nullopt;
    if (!problems.empty())
        return "Файл \"" + shownName(problems.front().first) + "\" не распакован: " +
               shownName(problems.front().second);
    return "Распаковано файлов: " + std::to_string(arrivedCount) + " из " + std::to_string(expected_);
}

} // namespace upd
