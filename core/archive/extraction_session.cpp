#include "archive/extraction_session.h"

#include <mutex>
#include <optional>
#include <vector>

#include "archive/archive_lock.h"
#include "archive/base_archiver.h"
#include "archive/dos_time.h"
#include "archive/entry_ahead.h"
#include "archive/entry_decoder.h"
#include "archive/file_mode.h"
#include "archive/portable_name.h"
#include "archive/user_requests.h"
#include "platform/files.h"
#include "platform/error_text.h"
#include "platform/text.h"

namespace upd {
namespace {

constexpr char kSep = files::kSeparator;

// Entry names accept both separators; the program shows and uses the platform's.
std::string withPlatformSeparators(std::string name) {
    for (char& c : name)
        if (c == '\\' || c == '/') c = kSep;
    return name;
}

// The component's error for a file or folder it could not make at `path`, with the system's
// cause after it when the system gave one: what stopped the entry is named, not guessed.
EArchiveError cannotMake(int nativeError, const std::string& path, std::error_code cause,
                         const std::string& component) {
    if (!cause) return EArchiveError(nativeError, {path}, component);
    const std::string text = formatArchiveText(archiveErrorText(archiveErrorCode(nativeError)), {path});
    return EArchiveError::withText(nativeError, text + ": " + files::errorText(cause), component);
}

// Entries worth decoding ahead, in archive order.
std::vector<AheadDecoder::Plan> aheadPlans(const TDirManager& dm, size_t first, size_t last) {
    std::vector<AheadDecoder::Plan> plans;
    const TDirArray& list = dm.CDir;
    for (size_t i = first; i < last; ++i) {
        const TDirItem& item = list[i];
        if (!item.Tagged) continue;
        const bool large = item.compressedSize() > AheadDecoder::kLargerThan;
        const bool small = item.compressedSize() <= AheadDecoder::kInMemoryUpTo &&
                           item.uncompressedSize() <= AheadDecoder::kInMemoryUpTo;
        if (!large && !small) continue;
        const uint16_t method = item.CompressionMethod;
        if (method != zip::kMethodStored && method != zip::kMethodDeflated) continue;
        if (item.encrypted() && (item.isAes() || item.CentralDir.extractVersion >= zip::kStrongEncryptionVersion))
            continue;
        if (item.isFolder()) continue;
        AheadDecoder::Plan plan;
        plan.index = i;
        plan.headerAt = item.localHeaderOffset();
        plan.compressedSize = item.compressedSize();
        plan.declared = item.uncompressedSize();
        plan.dataLimit = dm.CentralDirOffset;
        plan.method = method;
        plan.encrypted = item.encrypted();
        plan.inMemory = !large;
        plans.push_back(plan);
    }
    // A single small entry has nothing to overlap with.
    if (plans.size() == 1 && plans.front().inMemory) plans.clear();
    return plans;
}

} // namespace

// One entry's way through the decoder: what it reports and writes goes to the session's
// events and this entry's output file.
class ExtractionSession::EntryRun : public DecodeSink {
public:
    EntryRun(ExtractionSession& session, const TDirItem& item, const std::string& workName,
             const std::string& destination, PendingFile& out)
        : session_(session), item_(item), workName_(workName), destination_(destination), out_(out) {}

    bool progress(int64_t done, int64_t total) override {
        return session_.progressEvents(item_, workName_, done, total);
    }
    bool write(const uint8_t* data, size_t n, uint64_t offset) override {
        return session_.writeRequest(out_.file(), data, n, offset, destination_);
    }
    const std::string& password() const override { return session_.s_.archiver.Password(); }
    bool requestPassword() override { return passwordRequest(session_.s_.archiver, item_.Name); }
    bool adoptOutput(const files::FileHandle& unnamed) override { return out_.adopt(unnamed); }

private:
    ExtractionSession& session_;
    const TDirItem& item_;
    const std::string& workName_;
    const std::string& destination_;
    PendingFile& out_;
};

// One entry's way through the decoder when it is tested: the same events and password
// requests, and the data checked and dropped.
class ExtractionSession::TestRun : public DecodeSink {
public:
    TestRun(ExtractionSession& session, const TDirItem& item, const std::string& workName)
        : session_(session), item_(item), workName_(workName) {}

    bool progress(int64_t done, int64_t total) override {
        return session_.progressEvents(item_, workName_, done, total);
    }
    bool write(const uint8_t*, size_t, uint64_t) override { return true; }
    const std::string& password() const override { return session_.s_.archiver.Password(); }
    bool requestPassword() override { return passwordRequest(session_.s_.archiver, item_.Name); }
    bool adoptOutput(const files::FileHandle&) override { return false; }

private:
    ExtractionSession& session_;
    const TDirItem& item_;
    const std::string& workName_;
};

ExtractionSession::ExtractionSession(Setup setup) : s_(std::move(setup)) {}

ExtractionSession::~ExtractionSession() = default;

void ExtractionSession::run(long onlyIndex) {
    std::lock_guard<std::recursive_mutex> lock(archiveProcessLock());
    TBaseArchiver& a = s_.archiver;
    TDirArray& list = s_.dir.CDir;

    processedNo_ = 0;
    processedCount_ = 0;
    if (onlyIndex >= 0) {
        processedCount_ = 1;
    } else {
        for (size_t i = 0; i < list.ItemCount(); ++i)
            if (list[i].Tagged) ++processedCount_;
    }
    cancel_ = false;
    landed_.clear();

    const size_t first = onlyIndex >= 0 ? static_cast<size_t>(onlyIndex) : 0;
    const size_t last = onlyIndex >= 0 ? first + 1 : list.ItemCount();
    const auto op = s_.operation;
    const bool testing = op == TProcessOperation::poTest;
    // Workers decode ahead into files of the output folder: a test has none.
    auto plans = s_.decodeAhead && !testing ? aheadPlans(s_.dir, first, last) : std::vector<AheadDecoder::Plan>{};
    AheadDecoder ahead(s_.file, std::move(plans), a.Password());
    ahead_ = &ahead;
    struct Detach {
        AheadDecoder*& ahead;
        ~Detach() { ahead = nullptr; }
    } detach{ahead_};

    if (a.OnOverallProgress) a.OnOverallProgress(a, 0, op, TProgressPhase::ppStart, cancel_);
    if (!cancel_) {
        bool stop = false;
        for (size_t i = first; i < last && !stop; ++i) {
            if (!list[i].Tagged) continue;
            ahead.reach(i);
            list[i].Operation = op;
            for (;;) {  // one attempt per pass; a retry goes round again
                const std::string workName = withPlatformSeparators(list[i].Name);
                bool confirm = true;
                if (a.OnConfirmProcessFile) a.OnConfirmProcessFile(a, workName, op, confirm);
                if (!confirm) break;
                if (!testing && s_.currentDir.empty()) s_.currentDir = files::currentFolder();
                const std::string base =
                    testing ? std::string()
                            : files::withTrailingSeparator(a.BaseDir().empty() ? s_.currentDir : a.BaseDir());
                if (a.OnFileProgress) a.OnFileProgress(a, workName, 0, op, TProgressPhase::ppStart, cancel_);
                if (cancel_) {
                    stop = true;
                    break;
                }
                std::optional<EArchiveError> failure;
                try {
                    if (testing)
                        testEntry(i, workName);
                    else
                        extractEntry(i, workName, base);
                } catch (const EArchiveError& e) {
                    failure = e;
                }
                if (a.OnFileProgress) a.OnFileProgress(a, workName, 100, op, TProgressPhase::ppEnd, cancel_);
                if (!failure) {
                    if (cancel_)
                        stop = true;
                    else
                        ++processedNo_;
                    break;
                }
                const TFailureAction action = failureRequest(a, workName, *failure, op);
                if (action == TFailureAction::fxaRetry) continue;
                if (action == TFailureAction::fxaAbort) stop = true;
                break;
            }
        }
    }
    if (a.OnOverallProgress) a.OnOverallProgress(a, 100, op, TProgressPhase::ppEnd, cancel_);
}

bool ExtractionSession::progressEvents(const TDirItem& item, const std::string& workName, int64_t done,
                                       int64_t total) {
    TBaseArchiver& a = s_.archiver;
    const double part = static_cast<double>(done) / static_cast<double>(total);
    if (a.OnFileProgress) a.OnFileProgress(a, workName, part * 100, item.Operation, TProgressPhase::ppProcess, cancel_);
    if (cancel_) return false;
    if (a.OnOverallProgress)
        a.OnOverallProgress(a, (part + processedNo_) / processedCount_ * 100, item.Operation,
                            TProgressPhase::ppProcess, cancel_);
    return !cancel_;
}

bool ExtractionSession::writeRequest(files::FileHandle& file, const uint8_t* data, size_t n, uint64_t offset,
                                     const std::string& destination) {
    TBaseArchiver& a = s_.archiver;
    for (;;) {
        std::error_code cause;
        if (s_.writeOutput(file, data, n, offset, cause) == n) return true;
        // Only a full disk is the disk-full event's to settle (space can be made, or the entry
        // given up). Any other failure (a device error, a file too large for its file system)
        // is the file's own, named with the system's cause, never passed off as a full disk.
        if (cause && cause != std::errc::no_space_on_device)
            throw cannotMake(native_error::kCannotCreateFile, destination, cause, a.Name());
        // Files of entries decoded ahead may hold the space: they go first.
        if (ahead_ && ahead_->releaseSpace()) continue;
        if (!a.OnDiskFull) throw EArchiveError(native_error::kDiskFull);
        bool cancel = false;
        a.OnDiskFull(a, 0, a.FileName(), cancel);
        if (cancel) {
            cancel_ = true;
            return false;
        }
    }
}

// Names that differ only in letter case or in trailing dots and spaces are one file on
// Windows: two such entries are written alike everywhere, and refused when the second would
// replace the first with other content. The same name twice is the archive's own later copy
// of the entry and replaces the earlier one, as extraction always has.
void ExtractionSession::claimLanding(const EntryPath& path, const std::string& fileName, const TDirItem& item) {
    std::string key;
    for (const std::string& folder : path.folders) {
        text::appendFoldedCase(key, folder);
        key.push_back('/');
    }
    text::appendFoldedCase(key, path.leaf);
    // An AES entry of the second kind stores no checksum: its content cannot be told.
    const bool checksumKnown = !(item.isAes() && item.CentralDir.crc32 == 0);
    const Landing mine{fileName, item.CentralDir.crc32, item.uncompressedSize(), checksumKnown};
    auto [it, added] = landed_.try_emplace(std::move(key), mine);
    if (added) return;
    Landing& first = it->second;
    if (first.name == fileName) {
        first = mine;
        return;
    }
    if (first.checksumKnown && mine.checksumKnown && first.crc32 == mine.crc32 && first.size == mine.size) return;
    throw EArchiveError::withText(native_error::kCannotCreateFile,
                                  "Cannot create file \"" + fileName + "\": Windows makes it the same file as \"" +
                                      first.name + "\", whose content differs",
                                  s_.archiver.Name());
}

// The entry's path below the base folder as extraction makes it, or the error that refuses
// its name: outside the base, a part Windows cannot hold, a name kept for the caller's own
// files, or the same file as an earlier entry with other content.
EntryPath ExtractionSession::checkedPath(const TDirItem& item, const std::string& fileName) {
    TBaseArchiver& a = s_.archiver;
    const TArchiveOptions& options = a.Options();
    const auto split = splitEntryPath(fileName);
    if (!split)
        throw EArchiveError::withText(native_error::kCannotCreateFile,
                                      "Cannot create file \"" + fileName + "\": the name leads outside the base folder",
                                      a.Name());
    std::string_view why = unportableNamePart(split->leaf);
    for (size_t i = 0; why.empty() && i < split->folders.size(); ++i) why = unportableNamePart(split->folders[i]);
    if (!why.empty())
        throw EArchiveError::withText(native_error::kCannotCreateFile,
                                      "Cannot create file \"" + fileName + "\": Windows cannot hold the name: " +
                                          std::string(why),
                                      a.Name());
    // Each part as Windows makes it, here as there: "Иванов И.И./" is the folder "Иванов И.И".
    EntryPath path = storedEntryPath(*split);
    if (!options.CreateDirs) path.folders.clear();
    // A folder entry names the folder itself, with or without a separator at its end.
    if (item.isFolder() && options.CreateDirs && !path.leaf.empty()) path.folders.push_back(std::move(path.leaf));
    const std::string& top = path.folders.empty() ? path.leaf : path.folders.front();
    for (const std::string& reserved : a.ReservedNames())
        if (!top.empty() && text::startsWithIgnoreCase(top, reserved))
            throw EArchiveError::withText(native_error::kCannotCreateFile,
                                          "Cannot create file \"" + fileName +
                                              "\": the name is reserved for the program's own files",
                                          a.Name());
    if (!item.isFolder()) claimLanding(path, fileName, item);
    return path;
}

void ExtractionSession::testEntry(size_t index, const std::string& workName) {
    TBaseArchiver& a = s_.archiver;
    const TDirItem& item = s_.dir.CDir[index];
    checkedPath(item, workName);
    if (item.isFolder()) return;
    TestRun run(*this, item, workName);
    const DecodeOutcome outcome =
        EntryDecoder(s_.file, s_.buffers, ahead_, run).decode(index, item, s_.dir.CentralDirOffset);
    if (cancel_) return;
    // Extraction passes over an entry whose password the user would not give; a test cannot
    // vouch for it. Corrupted data fails a test whatever ExtractCorruptedFiles says.
    if (outcome.skipped) throw EArchiveError(native_error::kInvalidPassword, a.Name());
    if (outcome.failed) throw EArchiveError(native_error::kCompressionFailed, a.Name());
}

void ExtractionSession::extractEntry(size_t index, const std::string& workName, const std::string& base) {
    TBaseArchiver& a = s_.archiver;
    const TArchiveOptions& options = a.Options();
    const TDirItem& item = s_.dir.CDir[index];
    uint32_t fileAttr = item.CentralDir.externalAttr;
    std::string fileName = workName;
    if (a.OnExtractFile) a.OnExtractFile(a, fileName, fileAttr, item.Comment);

    EntryPath path = checkedPath(item, fileName);
    std::string folderPath = base;
    for (const auto& f : path.folders) folderPath.append(f).push_back(kSep);

    FolderFailure folderFailure = FolderFailure::None;
    std::error_code folderCause;
    const files::FolderHandle* folder =
        output_.open(base, path.folders, options.CreateDirs, folderFailure, folderCause);
    if (!folder) {
        if (folderFailure == FolderFailure::Escapes)
            throw EArchiveError::withText(
                native_error::kCannotCreateFile,
                "Cannot create file \"" + fileName + "\": a symbolic link in its path leads outside the base folder",
                a.Name());
        if (options.CreateDirs) throw cannotMake(native_error::kCannotCreateDir, folderPath, folderCause, a.Name());
        throw cannotMake(native_error::kCannotCreateFile, folderPath + path.leaf, folderCause, a.Name());
    }

    if (ahead_) ahead_->setFolder(output_.base());

    if (item.isFolder()) return;

    std::string destination = folderPath + path.leaf;
    auto cannotCreate = [&](std::error_code cause = {}) {
        return cannotMake(native_error::kCannotCreateFile, destination, cause, a.Name());
    };
    if (path.leaf.empty()) throw cannotCreate();

    const files::FolderHandle* targetDir = folder;
    std::string leaf = path.leaf;
    files::FolderHandle chosenDir;  // a folder the overwrite question chose

    // The file is made with its final permissions; only bits the creation mask would drop
    // need a further change.
    const unsigned mode = options.SetAttributes ? fileModeFor(fileAttr, item.CentralDir.versionMadeBy) : 0666;
    std::optional<unsigned> modeAfter;
    if (options.SetAttributes && (mode & ~files::creationMask()) != mode) modeAfter = mode;

    PendingFile pending;
    // Nothing there yet: written under its own name, no question to ask.
    const std::error_code createError = pending.createNew(*folder, leaf, mode);
    const bool created = !createError;
    if (!created && createError != std::errc::file_exists) throw cannotCreate(createError);

    files::FolderHandle::Entry st;
    if (!created && !folder->entry(leaf, st)) {
        using Kind = files::FolderHandle::Entry::Kind;
        if (st.kind == Kind::Folder) throw cannotCreate();
        if (!options.ReplaceReadOnly && st.kind == Kind::File && isReadOnlyMode(st.permissions)) return;
        const int32_t entryTime = static_cast<int32_t>((static_cast<uint32_t>(item.CentralDir.lastModDate) << 16) |
                                                       item.CentralDir.lastModTime);
        switch (options.OverwriteMode) {
        case TOverwriteMode::omAlways:
            break;
        case TOverwriteMode::omNever:
            return;
        case TOverwriteMode::omIfNewer:
            if (unixToDosDateTime(st.modified) >= entryTime) return;
            break;
        case TOverwriteMode::omIfOlder:
            if (unixToDosDateTime(st.modified) <= entryTime) return;
            break;
        case TOverwriteMode::omPrompt: {
            std::string chosen = destination;
            if (!overwriteQuestion(a, fileName, chosen)) return;
            if (chosen != destination) {
                // The handler's own choice of destination is taken as given.
                destination = chosen;
                const size_t slash = chosen.find_last_of(kSep);
                const std::string parent = slash == std::string::npos ? "." : chosen.substr(0, slash + 1);
                leaf = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
                if (leaf.empty()) throw cannotCreate();
                if (const auto ec = chosenDir.open(parent)) throw cannotCreate(ec);
                targetDir = &chosenDir;
            }
            break;
        }
        }
    }
    if (!created)
        if (const auto ec = pending.createBeside(*targetDir, leaf, mode)) throw cannotCreate(ec);

    EntryRun run(*this, item, workName, destination, pending);
    const DecodeOutcome outcome = EntryDecoder(s_.file, s_.buffers, ahead_, run).decode(index, item,
                                                                                        s_.dir.CentralDirOffset);
    if (outcome.failed && !cancel_ && !a.ExtractCorruptedFiles() && !outcome.skipped)
        throw EArchiveError(native_error::kCompressionFailed, a.Name());
    if (outcome.skipped || cancel_) return;  // the pending file removes itself
    const auto mtime = dosDateTimeToUnix(item.CentralDir.lastModDate, item.CentralDir.lastModTime);
    if (const auto ec = pending.commit(modeAfter, mtime, s_.flushQueue, destination)) throw cannotCreate(ec);
}

} // namespace upd
