// The file layer's promises, as each system keeps them with its own calls:
// names in any script, one file told from another, the folder lock, and the
// run's own names replaced rather than written through.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "adif/line_reader.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "support/test_util.h"

namespace kmv {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    InFile in(path);
    std::string bytes;
    char block[64];
    while (const std::size_t got = in.read(block, sizeof block)) {
        bytes.append(block, got);
    }
    return bytes;
}

void create(OutFile& out, const std::string& path, const std::string& bytes) {
    out.create(path);
    out.write(bytes);
    out.close();
}

TEST(Files, NamesInAnyScriptAreWrittenAndReadBack) {
    test::TempDir dir;
    for (const char* name : {"журнал.adi", "ログ 2004.adi", "SP9ŁÓDŹ.adi", "é😀.adi"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        OutFile out;
        create(out, path, "<EOH>\r\nbytes \xff\r\n");
        EXPECT_TRUE(fs::exists(fs::u8path(path)));  // the very name, not a mangled one
        EXPECT_TRUE(fileExists(path));
        EXPECT_EQ(readAll(path), "<EOH>\r\nbytes \xff\r\n");
        EXPECT_EQ(countLines(path), 2);
        EXPECT_TRUE(standsAt(path, out.id()));
        out.release();
        removeFile(path);
        EXPECT_FALSE(fileExists(path));
    }
}

TEST(Files, SameFileTellsFilesApartWhateverTheSpelling) {
    test::TempDir dir;
    test::writeFile(dir.file("a.adi"), "a");
    test::writeFile(dir.file("b.adi"), "a");
    const std::string folder = dir.path().string();
    EXPECT_TRUE(sameFile(dir.file("a.adi"), folder + "/./a.adi"));
    EXPECT_FALSE(sameFile(dir.file("a.adi"), dir.file("b.adi")));
    EXPECT_FALSE(sameFile(dir.file("a.adi"), dir.file("none.adi")));
}

TEST(Files, AFolderIsNoLogAndNoOutput) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "sub");
    const std::string sub = dir.file("sub");
    try {
        InFile in(sub);
        ADD_FAILURE() << "a folder was opened as a log";
    } catch (const Failure& e) {
        EXPECT_EQ(e.message(), "Cannot read \"" + sub + "\": Is a directory");
    }
    OutFile out;
    EXPECT_THROW(out.create(sub), Failure);
    EXPECT_TRUE(fs::is_directory(sub));
}

TEST(Files, CreatingReplacesWhatStoodThereAndKeepsReadOnlyFiles) {
    test::TempDir dir;
    const std::string path = dir.file("log_new.adi");
    test::writeFile(path, "an older run's file");
    OutFile out;
    create(out, path, "new");
    EXPECT_EQ(test::readFile(path), "new");
    // Once the name stands for another file, the run's file (moved away,
    // still held) is neither read nor appended to through it.
    const FileId ours = out.id();
    fs::rename(path, dir.file("moved.adi"));
    OutFile other;
    create(other, path, "someone else's");
    EXPECT_FALSE(standsAt(path, ours));
    InFile in;
    EXPECT_FALSE(in.openWritten(path, ours));
    OutFile again;
    EXPECT_FALSE(again.reopen(path, ours));
    ASSERT_TRUE(again.reopen(path, other.id()));
    again.write(" and more");
    again.close();
    EXPECT_EQ(test::readFile(path), "someone else's and more");

#ifndef _WIN32
    if (::geteuid() == 0) {
        return;  // file permissions do not bind root
    }
#endif
    // A read-only file fails as writing it would, and stays.
    const std::string readOnly = dir.file("kept.adi");
    test::writeFile(readOnly, "kept");
    fs::permissions(readOnly,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    OutFile refused;
    EXPECT_THROW(refused.create(readOnly), Failure);
    EXPECT_EQ(test::readFile(readOnly), "kept");
    fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::add);
}

// A link at one of the run's names, to a file, a full or an empty folder or
// nothing elsewhere: removing the name or creating the run's file there goes
// through the link itself, or is refused naming it, and never reaches the
// target. Where no link can be made (Wine makes none from a Windows program;
// the Wine script covers Unix links there), there is nothing to try.
TEST(Files, ALinkAtTheNameNeverCostsItsTarget) {
    struct Case {
        const char* target;
        bool folder;
    };
    for (const Case& c : {Case{"file.adi", false}, Case{"full", true}, Case{"empty", true},
                          Case{"nothing", false}}) {
        SCOPED_TRACE(c.target);
        test::TempDir dir;
        test::TempDir elsewhere;
        test::writeFile(elsewhere.file("file.adi"), "precious");
        fs::create_directory(elsewhere.path() / "full");
        test::writeFile(elsewhere.file("full/inner.adi"), "inside");
        fs::create_directory(elsewhere.path() / "empty");
        const std::string at = dir.file("log_new.adi");
        const auto makeLink = [&] {
            std::error_code error;
            if (c.folder) {
                fs::create_directory_symlink(elsewhere.path() / c.target, at, error);
            } else {
                fs::create_symlink(elsewhere.path() / c.target, at, error);
            }
            return !error && fs::is_symlink(fs::symlink_status(at));
        };
        if (!makeLink()) {
            GTEST_SKIP() << "no links can be made here";
        }
        removeFile(at);
        if (!fs::is_symlink(fs::symlink_status(at)) && !makeLink()) {
            ADD_FAILURE() << "the link could not be made again";
        }
        OutFile out;
        try {
            create(out, at, "new");
            EXPECT_EQ(test::readFile(at), "new");
            EXPECT_TRUE(standsAt(at, out.id()));
        } catch (const Failure& e) {
            EXPECT_NE(e.message().find(at), std::string::npos) << e.message();
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at)));
        }
        EXPECT_EQ(dir.list(), std::vector<std::string>{"log_new.adi"});
        EXPECT_EQ(test::readFile(elsewhere.file("file.adi")), "precious");
        EXPECT_EQ(test::readFile(elsewhere.file("full/inner.adi")), "inside");
        EXPECT_TRUE(fs::is_empty(elsewhere.path() / "empty"));
        EXPECT_EQ(elsewhere.list(), (std::vector<std::string>{"empty", "file.adi", "full"}));
    }
}

TEST(Files, OneLockPerFolderWhateverTheSpelling) {
    test::TempDir dir;
    RunFolder first;
    ASSERT_TRUE(first.acquire(dir.path().string()));
    RunFolder second;
    EXPECT_FALSE(second.acquire(dir.path().string()));
    EXPECT_FALSE(second.acquire(dir.path().string() + "/."));
    test::TempDir elsewhere;
    RunFolder third;
    EXPECT_TRUE(third.acquire(elsewhere.path().string()));
    first.release();
    EXPECT_TRUE(second.acquire(dir.path().string()));
}

}  // namespace
}  // namespace kmv
