// The folders the hidden buttons start from: where they lie, and that a link standing in
// their place is never followed.
#include "maintenance_fixture.h"

#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace upd::testing {
namespace {

// On Windows the fixed folders are on drive c: whatever drive the program was started from:
// a root without a drive letter would be the current drive's.
TEST_F(MaintenanceTest, TheFixedFoldersLieOnDriveC) {
    const MaintenanceSteps fixed(pump, updaterFolder);
#ifdef _WIN32
    EXPECT_EQ(fixed.photoFolder(), "c:\\photo");
    EXPECT_EQ(fixed.moduleFolder(), "c:\\Тарвенит\\ДопСпециальности\\");
#else
    EXPECT_EQ(fixed.photoFolder(), "/photo");
    EXPECT_EQ(fixed.moduleFolder(), "/Тарвенит/ДопСпециальности/");
#endif
    EXPECT_EQ(fixed.removalListPath(), updaterFolder + "res" + files::kSeparator + "files.txt");
}

#ifndef _WIN32  // MinGW's library cannot make links under Wine
// A step started in a folder that is a link would change the link's target, wherever it
// lies: the step refuses, changes nothing there, and the log names the folder. A real
// folder in the same place is worked on as always.
TEST_F(MaintenanceTest, AStartingFolderThatIsALinkIsNotFollowed) {
    enum class Step { Button5Click, RemoveFiles, RemoveFilesWithoutSeparator, Button4Click, RenameDirForPhoto };
    struct Case {
        const char* name;
        Step step;
        bool linked;
    };
    const Case cases[] = {
        {"Button5Click, linked", Step::Button5Click, true},
        {"Button5Click, real", Step::Button5Click, false},
        {"RemoveFiles, linked", Step::RemoveFiles, true},
        {"RemoveFiles without the separator, linked", Step::RemoveFilesWithoutSeparator, true},
        {"RemoveFiles, real", Step::RemoveFiles, false},
        {"Button4Click, linked", Step::Button4Click, true},
        {"Button4Click, real", Step::Button4Click, false},
        {"RenameDirForPhoto, linked", Step::RenameDirForPhoto, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const bool photo = c.step == Step::Button4Click || c.step == Step::RenameDirForPhoto;
        const fs::path start =
            photo ? root / "drive" / "photo" : root / "drive" / path("Тарвенит") / path("ДопСпециальности");
        // The folder with the contents: the start itself, or the target of a link there.
        const fs::path contents = c.linked ? root / "elsewhere" : start;
        makeFolder(contents);
        if (c.linked) {
            makeFolder(start.parent_path());
            fs::create_directory_symlink(contents, start);
        }
        makeFile(contents / "doc" / "oplata" / "old.pdf");
        makeFile(contents / "doc" / "obsolete.doc");
        makeFolder(contents / "doc" / "empty");
        makeFolder(contents / "q?");
        // old.pdf by either name: Button5Click moves "oplata" to "Оплата" first.
        writeRemovalList("\xEF\xBB\xBF" "doc\\obsolete.doc\r\ndoc\\oplata\\old.pdf\r\ndoc\\Оплата\\old.pdf\r\n");
        std::vector<std::string> logged;
        steps->log = [&](const std::string& line) { logged.push_back(line); };

        switch (c.step) {
        case Step::Button5Click: steps->Button5Click(); break;
        case Step::RemoveFiles: EXPECT_EQ(steps->RemoveFiles(str(start) + files::kSeparator), !c.linked); break;
        case Step::RemoveFilesWithoutSeparator: EXPECT_EQ(steps->RemoveFiles(str(start)), !c.linked); break;
        case Step::Button4Click: steps->Button4Click(); break;
        case Step::RenameDirForPhoto: steps->RenameDirForPhoto(str(start)); break;
        }

        if (c.linked) {
            EXPECT_TRUE(fs::is_symlink(start));
            EXPECT_TRUE(fs::exists(contents / "doc" / "oplata" / "old.pdf"));
            EXPECT_TRUE(fs::exists(contents / "doc" / "obsolete.doc"));
            EXPECT_TRUE(fs::is_directory(contents / "doc" / "empty"));
            EXPECT_TRUE(fs::is_directory(contents / "q?"));
            EXPECT_EQ(logged.size(), 1u);
            for (const std::string& line : logged) {
                EXPECT_NE(line.find("\"" + str(start) + "\" — ссылка"), std::string::npos) << line;
                EXPECT_NE(line.find("ничего не изменено"), std::string::npos) << line;
            }
        } else if (photo) {
            EXPECT_FALSE(fs::exists(contents / "q?"));
            EXPECT_TRUE(fs::is_directory(contents / "q_qst_"));
            EXPECT_TRUE(logged.empty());
        } else {
            EXPECT_FALSE(fs::exists(contents / "doc"));  // emptied by the list, then pruned
            EXPECT_TRUE(fs::is_directory(contents / "q?"));
            EXPECT_TRUE(logged.empty());
        }
    }
}
#endif

} // namespace
} // namespace upd::testing
