// Who decodes a large entry the caller comes to at once: the workers, woken a moment before
// when the output folder became known, and not the caller on its own while they stand idle.
#include <gtest/gtest.h>

#include "archive/archive_file.h"
#include "archive/archive_types.h"
#include "archive/entry_ahead.h"
#include "archive/zip_format.h"
#include "archive_test_support.h"
#include "platform/folder_handle.h"

namespace upd::test {
namespace {

class AheadClaimTest : public ArchiveTest {
protected:
    // One stored entry larger than the caller's chunk, so that it is decoded into a file.
    void SetUp() override {
        ArchiveTest::SetUp();
        const std::string name = "big.bin";
        TestArchive archive;
        archive.entries.push_back({.name = name, .data = data, .method = zip::kMethodStored});
        path = put(archive);
        plan.index = 0;
        plan.headerAt = 0;
        plan.compressedSize = data.size();
        plan.declared = data.size();
        plan.dataLimit = zip::kLocalHeaderSize + name.size() + data.size();  // the directory follows
        plan.method = zip::kMethodStored;
        std::filesystem::create_directories(out);
    }

    const std::string data = textOf(AheadDecoder::kLargerThan + 300000, 7);
    std::string path;
    AheadDecoder::Plan plan;
};

TEST_F(AheadClaimTest, EntryTakenRightAfterTheFolderIsKnownIsDecodedByAWorker) {
    // The caller asks within microseconds of waking the workers: a race it used to win now
    // and then, decoding the entry itself.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ArchiveFile file(path, kModeReadOnlyDenyNone);
        AheadDecoder ahead(file, {plan}, "");
        files::FolderHandle folder;
        ASSERT_FALSE(folder.open(out.string()));
        ahead.reach(0);
        ahead.setFolder(&folder);
        auto taken = ahead.take(0, "");
        ASSERT_TRUE(taken.has_value());
        AheadDecoder::Step step;
        uint64_t produced = 0;
        while (ahead.nextStep(*taken, step)) {
            ASSERT_FALSE(step.failed);
            ASSERT_FALSE(step.diskFull);
            produced = step.producedAfter;
        }
        EXPECT_EQ(produced, data.size());
        const AheadDecoder::End end = ahead.endOf(*taken);
        EXPECT_FALSE(end.failed);
        EXPECT_EQ(end.crc, crc32Of(data));
        ahead.release(*taken);
    }
}

TEST_F(AheadClaimTest, WithoutAFolderTheCallerDecodesAtOnce) {
    // No worker can make the entry's file: nothing to wait for.
    ArchiveFile file(path, kModeReadOnlyDenyNone);
    AheadDecoder ahead(file, {plan}, "");
    ahead.reach(0);
    EXPECT_FALSE(ahead.take(0, "").has_value());
}

} // namespace
} // namespace upd::test
