#include "install/staged_install.h"

#include "install/install_error.h"
#include "platform/durable_fs.h"
#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/fs_path.h"
#include "platform/replace_file.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace upd::install {

namespace {

using files::pathOf;

constexpr size_t kFolderFlushesAtMost = 8;
// Often enough that little is left for the commit's flush, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kStagingFlushEvery{100};

// Written in journals with '/' on every platform (messages show it with files::shownPath).
std::string textOf(const fs::path& path) {
    const std::u8string u8 = path.generic_u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

// A path as the user's system writes it, for messages.
std::string shownOf(const fs::path& path) { return files::shownPath(textOf(path)); }

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
    throw InstallError(what + " \"" + shownOf(path) + "\": " + files::errorText(ec));
}

// Removes a tree that only this updater writes to.
void removeTree(const fs::path& path) {
    if (auto ec = files::removeTree(textOf(path))) fail("Не удалось удалить", path, ec);
}

// Moves a file over another; a read-only file is replaced too, on every platform.
void move(const fs::path& from, const fs::path& to, const char* what, const fs::path& shown) {
    if (auto ec = files::renameReplacing(textOf(from), textOf(to))) fail(what, shown, ec);
}

// Removes what a write of the journal cut short left beside it: the temporary files the
// platform writes it through (named after it) and the name older versions used. True when
// there was any.
bool removeJournalLeftovers(const std::string& packageFolder) {
    const std::string prefix = std::string(kJournalFile) + ".new";
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(pathOf(packageFolder), ec), end; !ec && it != end; it.increment(ec))
        if (textOf(it->path().filename()).rfind(prefix, 0) == 0) found.push_back(it->path());
    for (const fs::path& leftover : found) removeTree(leftover);
    return !found.empty();
}

// What the update keeps in the package folder, as the recovery reaches it: the package
// folder as the caller named it (a link to it is the caller's choice), and below it each
// name one at a time, never through a link, as the extraction writes. A journal found there
// may have been left, or the folders changed since, by anyone who may write in the package
// folder: a path of it that passes through a link could have the rollback remove or replace
// a file outside, or move one in. Every path is checked before anything changes.
class UpdateFolders {
public:
    enum Root { Package, Backup, Staging };

    // Where a journal path leads: the folder that holds it (null when a folder on the way is
    // missing, so that nothing is there) and its last name.
    struct Place {
        const files::FolderHandle* folder = nullptr;
        std::string name;
        fs::path shown;
    };

    // Raises InstallError when the backup or staging folder, or the journal, is a link.
    UpdateFolders(const std::string& package, const std::string& journal)
        : roots_{pathOf(package), pathOf(package) / kBackupFolder, pathOf(package) / kStagingFolder},
          journal_(pathOf(journal)) {
        if (auto ec = handles_[Package].open(package)) {
            // No package folder yet: the update makes it, and nothing was left in it.
            if (ec == std::errc::no_such_file_or_directory) return;
            fail("Не удалось открыть папку", roots_[Package], ec);
        }
        for (const char* own : {kBackupFolder, kStagingFolder, kJournalFile}) {
            files::FolderHandle::Entry entry;
            if (!handles_[Package].entry(own, entry) && entry.kind == files::FolderHandle::Entry::Kind::Link)
                throw InstallError(linkInsteadMessage(roots_[Package] / own));
        }
        for (Root root : {Backup, Staging}) {
            const auto ec = handles_[Package].openFolder(root == Backup ? kBackupFolder : kStagingFolder, false,
                                                         handles_[root]);
            if (ec == std::errc::too_many_symbolic_link_levels) throw InstallError(linkInsteadMessage(roots_[root]));
        }
    }

    // The place of `relative` (a journal path) below `root`, valid until the next one below
    // the same root. Raises InstallError when the way there passes through a link or leaves
    // the folder.
    Place reach(Root root, const std::string& relative) {
        Place place;
        place.shown = roots_[root] / pathOf(relative);
        const size_t slash = relative.rfind('/');
        place.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        if (!handles_[root].isOpen()) return place;
        if (slash == std::string::npos) {
            place.folder = &handles_[root];
            return place;
        }
        // Journal paths come folder by folder: the last folder reached serves the next path.
        Last& last = last_[root];
        const std::string folder = relative.substr(0, slash);
        if (!last.handle.isOpen() || last.folder != folder) {
            last.handle.close();
            files::FolderHandle reached;
            size_t start = 0;
            for (;;) {
                const size_t end = std::min(folder.find('/', start), folder.size());
                files::FolderHandle next;
                const auto ec = (reached.isOpen() ? reached : handles_[root])
                                    .openFolder(folder.substr(start, end - start), false, next);
                if (ec == std::errc::too_many_symbolic_link_levels)
                    throw InstallError(throughLinkMessage(place.shown, roots_[root] / pathOf(folder.substr(0, end))));
                if (ec == std::errc::invalid_argument) throw InstallError(outsideMessage(place.shown));
                if (ec) return place;  // missing, or a file on the way: nothing is there
                reached = std::move(next);
                if (end == folder.size()) break;
                start = end + 1;
            }
            last.handle = std::move(reached);
            last.folder = folder;
        }
        place.folder = &last.handle;
        return place;
    }

    // Whether anything, a link included, stands at `place`.
    bool present(const Place& place) const {
        if (!place.folder) return false;
        files::FolderHandle::Entry entry;
        const auto ec = place.folder->entry(place.name, entry);
        if (ec == std::errc::invalid_argument) throw InstallError(outsideMessage(place.shown));
        return !ec;
    }

    // Reaches every path the rollback would touch, so that one leading out stops it before it
    // changes anything.
    void check(const Journal& journal) {
        for (const Journal::File& file : journal.files) {
            present(reach(Package, file.path));
            present(reach(file.hadOld ? Backup : Staging, file.path));
        }
        for (const std::string& folder : journal.newFolders) {
            present(reach(Package, folder));
            present(reach(Staging, folder));
        }
    }

private:
    static constexpr const char* kNothingChanged =
        " Файлы в папке программы не изменены; обратитесь в службу поддержки.";

    static std::string linkInsteadMessage(const fs::path& path) {
        const char* what = path.filename() == kJournalFile ? "журнала обновления" : "служебной папки обновления";
        return std::string("Вместо ") + what + " \"" + shownOf(path) +
               "\" стоит ссылка, а по ссылкам обновление не переходит." + kNothingChanged;
    }
    std::string throughLinkMessage(const fs::path& path, const fs::path& link) const {
        return "Журнал обновления \"" + shownOf(journal_) + "\" указывает на \"" + shownOf(path) +
               "\" через ссылку \"" + shownOf(link) +
               "\", а по ссылкам обновление не переходит: она может вести за пределы папки программы." +
               kNothingChanged;
    }
    std::string outsideMessage(const fs::path& path) const {
        return "Журнал обновления \"" + shownOf(journal_) + "\" указывает на \"" + shownOf(path) +
               "\" за пределами папки программы." + kNothingChanged;
    }

    struct Last {
        std::string folder;
        files::FolderHandle handle;
    };

    fs::path roots_[3];
    fs::path journal_;
    files::FolderHandle handles_[3];
    Last last_[3];
};

} // namespace

std::string heldFileMessage(const std::string& file) {
    return "Файл \"" + file + "\" занят другой программой. Закройте программу, которая его использует, и повторите обновление.";
}

StagedInstall::StagedInstall(std::string packageFolder)
    : package_(files::withTrailingSeparator(std::move(packageFolder))),
      staging_(package_ + kStagingFolder),
      backup_(package_ + kBackupFolder),
      journal_(package_ + kJournalFile) {}

void StagedInstall::step(std::string_view change) const {
    if (beforeChange) beforeChange(change);
}

Recovery StagedInstall::recover() {
    // The update's own folders and journal are never links: one there stops the recovery
    // before it changes anything, the staging folder's link included, though removing it
    // alone would harm nothing; no run of the updater makes one, and support is to see it.
    UpdateFolders folders(package_, journal_);
    const std::optional<Journal> journal = readJournal(journal_);
    if (!journal) {
        // No commit was under way: staged files are worth nothing without one. A backup folder
        // cannot exist without a journal; were it there, it is left for a person to look at.
        const bool any = present(pathOf(staging_));
        removeTree(pathOf(staging_));
        const bool journalLeftovers = removeJournalLeftovers(package_);
        std::error_code ec;
        fs::remove(pathOf(backup_), ec);  // only when empty; anything else stays
        return any || journalLeftovers ? Recovery::LeftoversRemoved : Recovery::Nothing;
    }
    if (journal->phase == Journal::Phase::Committed) {
        // Its paths are not used to finish, but one that leads out says the journal was not
        // left by the commit: nothing is done on its word.
        folders.check(*journal);
        cleanUp();
        return Recovery::Completed;
    }
    rollBack(*journal);
    return Recovery::RolledBack;
}

std::string StagedInstall::prepareStaging() {
    removeTree(pathOf(staging_));
    std::error_code ec;
    fs::create_directories(pathOf(staging_), ec);
    if (ec) fail("Не удалось создать папку", pathOf(staging_), ec);
    flushing_ = std::make_unique<BackgroundFlush>(staging_, kStagingFlushEvery, flushFile);
    return staging_ + files::kSeparator;
}

void StagedInstall::discardStaging() {
    flushing_.reset();
    removeTree(pathOf(staging_));
}

Journal StagedInstall::plan() const {
    Journal journal;
    const fs::path staging = pathOf(staging_);
    const fs::path package = pathOf(package_);
    std::set<std::string> writableChecked;
    // Entries go into a folder that exists now.
    const auto checkParent = [&](const fs::path& target) {
        const std::string key = textOf(target.parent_path());
        if (writableChecked.count(key)) return;
        if (!files::folderWritable(key))
            throw InstallError("Нет прав на изменение папки \"" + files::shownPath(key) +
                               "\". Запустите программу обновления от имени администратора.");
        writableChecked.insert(key);
    };

    std::error_code ec;
    fs::recursive_directory_iterator it(staging, fs::directory_options::none, ec), end;
    if (ec) fail("Не удалось прочитать папку", staging, ec);
    // Below a folder the package does not have yet, nothing can be in the way: the folder is
    // moved in whole, and its entries are only looked at for what the staging must not hold.
    int newFolderDepth = -1;
    for (; it != end; it.increment(ec)) {
        if (ec) fail("Не удалось прочитать папку", staging, ec);
        if (newFolderDepth >= 0 && it.depth() <= newFolderDepth) newFolderDepth = -1;
        // The type the folder listing gives: no look at each staged file of its own.
        const bool link = it->is_symlink(ec);
        const bool folder = !ec && !link && it->is_directory(ec);
        const bool file = !ec && !link && !folder && it->is_regular_file(ec);
        if (ec) fail("Не удалось прочитать", it->path(), ec);
        if (!folder && !file)
            throw InstallError("Неожиданный объект в папке обновления: \"" + shownOf(it->path()) +
                               "\"");
        if (newFolderDepth >= 0) continue;

        const fs::path relative = it->path().lexically_relative(staging);
        const fs::path target = package / relative;
        const fs::file_status current = fs::symlink_status(target, ec);
        const bool present = fs::exists(current);
        if (folder) {
            if (present && !fs::is_directory(current))
                throw InstallError("На месте папки \"" + shownOf(target) + "\" стоит файл");
            if (!present) {
                checkParent(target);
                journal.newFolders.push_back(textOf(relative));
                newFolderDepth = it.depth();
            }
        } else {
            if (fs::is_directory(current))
                throw InstallError("На месте файла \"" + shownOf(target) + "\" стоит папка");
            checkParent(target);
            journal.files.push_back({textOf(relative), present});
        }
    }
    return journal;
}

// Every old file must be movable before the first one moves: a file another program holds
// would otherwise stop the commit half-way and cost a rollback, or fail it for good.
void StagedInstall::checkHeldFiles(const Journal& journal) const {
    const fs::path package = pathOf(package_);
    for (const Journal::File& file : journal.files) {
        if (!file.hadOld) continue;
        const fs::path target = package / pathOf(file.path);
        // Named as the user's file manager shows it: the user is to find the file's program.
        const std::string shown = shownOf(target);
        for (;;) {
            const std::error_code ec = checkMovable(shown);
            if (!ec) break;
            if (ec != std::errc::device_or_resource_busy) fail("Не удалось заменить файл", target, ec);
            if (retryHeldFile && retryHeldFile(shown)) continue;
            throw InstallError(heldFileMessage(shown));
        }
    }
}

void StagedInstall::commit() {
    // Nothing may be renamed in before every staged file is on the disk: a power cut after the
    // commit would otherwise leave new names over data never written.
    std::string unflushed;
    const std::error_code flushed = flushing_ ? flushing_->finish(unflushed) : std::error_code{};
    flushing_.reset();
    Journal journal;
    try {
        if (flushed) fail("Не удалось сохранить на диск", pathOf(unflushed), flushed);
        journal = plan();
        checkHeldFiles(journal);
        if (auto ec = files::syncFileSystem(staging_)) fail("Не удалось сохранить на диск", pathOf(staging_), ec);
        step("journal");
        writeJournal(journal_, journal);
    } catch (const std::exception&) {
        // Nothing in the package folder has changed; the staged files are worthless.
        files::removeTree(staging_);
        throw;
    }
    try {
        apply(journal);
    } catch (const std::exception& e) {
        try {
            rollBack(journal);
        } catch (const std::exception& again) {
            // The journal stays: the next run finishes the rollback before anything else.
            throw InstallError(std::string(e.what()) + "; " + again.what());
        }
        throw;
    }
    try {
        cleanUp();
    } catch (const std::exception&) {
        // Every new file is in place and the journal says so: the next run removes what is
        // left of the old files. The update itself has succeeded.
    }
}

void StagedInstall::apply(Journal& journal) {
    const fs::path package = pathOf(package_);
    const fs::path staging = pathOf(staging_);
    const fs::path backup = pathOf(backup_);
    std::set<fs::path> touched{package};
    std::error_code ec;
    // A folder the package does not have comes in whole, with everything in it, in one step.
    for (const std::string& folder : journal.newFolders) {
        const fs::path target = package / pathOf(folder);
        step("folder");
        if (auto moved = files::renameWithoutReplacing(textOf(staging / pathOf(folder)), textOf(target)))
            fail("Не удалось создать папку", target, moved);
        touched.insert(target.parent_path());
    }
    for (const Journal::File& file : journal.files) {
        const fs::path target = package / pathOf(file.path);
        if (file.hadOld) {
            const fs::path aside = backup / pathOf(file.path);
            fs::create_directories(aside.parent_path(), ec);
            if (ec) fail("Не удалось создать папку", aside.parent_path(), ec);
            step("aside");
            move(target, aside, "Не удалось заменить файл", target);
        }
        step("in");
        move(staging / pathOf(file.path), target, "Не удалось записать файл", target);
        touched.insert(target.parent_path());
    }
    // The renames must be on the disk before the journal says "committed". Each folder's flush
    // waits for a commit of the file system's own journal: past a few folders, one flush of
    // the whole file system costs less than one per folder.
    if (touched.size() > kFolderFlushesAtMost) {
        if (auto sync = files::syncFileSystem(package_)) fail("Не удалось сохранить на диск", package, sync);
    } else {
        for (const fs::path& folder : touched)
            if (auto sync = files::syncFolder(textOf(folder))) fail("Не удалось сохранить на диск", folder, sync);
    }
    step("committed");
    journal.phase = Journal::Phase::Committed;
    writeJournal(journal_, journal);
}

void StagedInstall::rollBack(const Journal& journal) {
    using Root = UpdateFolders::Root;
    UpdateFolders folders(package_, journal_);
    folders.check(journal);
    // Each file is brought back on its own and a second pass changes nothing, so a crash in
    // the middle of a rollback is mended by the next one.
    for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) {
        const UpdateFolders::Place target = folders.reach(Root::Package, file->path);
        if (file->hadOld) {
            const UpdateFolders::Place aside = folders.reach(Root::Backup, file->path);
            if (!folders.present(aside)) continue;  // never moved, or already back
            step("back");
            // Replaces the new file in one step.
            const auto moved = target.folder ? aside.folder->moveTo(aside.name, *target.folder, target.name, true)
                                             : std::make_error_code(std::errc::no_such_file_or_directory);
            if (moved) fail("Не удалось вернуть файл", target.shown, moved);
        } else if (folders.present(target) && !folders.present(folders.reach(Root::Staging, file->path))) {
            step("back");
            if (auto removed = target.folder->remove(target.name)) fail("Не удалось удалить", target.shown, removed);
        }
    }
    for (auto folder = journal.newFolders.rbegin(); folder != journal.newFolders.rend(); ++folder) {
        const UpdateFolders::Place target = folders.reach(Root::Package, *folder);
        const UpdateFolders::Place staged = folders.reach(Root::Staging, *folder);
        if (!folders.present(target) || folders.present(staged)) continue;  // never moved in, or already back
        step("back");
        const auto moved = staged.folder ? target.folder->moveTo(target.name, *staged.folder, staged.name, false)
                                         : std::make_error_code(std::errc::no_such_file_or_directory);
        if (moved) fail("Не удалось вернуть папку", target.shown, moved);
    }
    if (auto sync = files::syncFolder(package_)) fail("Не удалось сохранить на диск", pathOf(package_), sync);
    cleanUp();
}

void StagedInstall::cleanUp() {
    removeTree(pathOf(backup_));
    removeTree(pathOf(staging_));
    removeJournalLeftovers(package_);  // a rewrite of the journal cut short
    step("journal removed");
    std::error_code ec;
    fs::remove(pathOf(journal_), ec);
    if (ec) fail("Не удалось удалить", pathOf(journal_), ec);
    if (auto sync = files::syncFolder(package_)) fail("Не удалось сохранить на диск", pathOf(package_), sync);
}

} // namespace upd::install
