// Files written through a temporary file renamed into place: the target holds its earlier content or
// all of the new, never part of it, and no temporary file is left behind either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../common/file_size_limit.h"
#include "firmware/file_io.h"
#include "temp_dir.h"

namespace vantrel::testing {
namespace {

using test_common::FileSizeLimit;
using test_common::FolderFiles;

std::vector<char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(WriteFileAtomically, WritesOrLeavesTheEarlierFile) {
    struct Case {
        const char* name;
        const char* earlier;  // nullptr: no file yet
        std::string bytes;
        rlim_t limit;  // file size limit of the process while writing (RLIM_INFINITY: none)
        bool written;
    };
    const std::string big(64 * 1024, 'n');
    const Case cases[] = {
        {"new file", nullptr, "fresh", RLIM_INFINITY, true},
        {"longer file replaced by a shorter one", "a much longer earlier content", "short", RLIM_INFINITY, true},
        {"empty content", "earlier", "", RLIM_INFINITY, true},
        {"binary content", "earlier", std::string("\0\xFF\r\n\x1A", 5), RLIM_INFINITY, true},
        {"write fails part-way", "earlier content", big, 4096, false},
        {"write fails part-way, no earlier file", nullptr, big, 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path path = dir.Path() / "state.bin";
        if (c.earlier) dir.Write("state.bin", c.earlier);
        std::string error;
        bool ok = false;
        {
            FileSizeLimit limit(c.limit);
            ok = fileio::WriteFileAtomically(path, c.bytes, &error);
        }
        EXPECT_EQ(ok, c.written) << error;
        std::map<std::string, std::vector<char>> expected;
        if (c.written) {
            expected["state.bin"] = Bytes(c.bytes);
            EXPECT_EQ(error, "");
        } else {
            if (c.earlier) expected["state.bin"] = Bytes(c.earlier);
            EXPECT_NE(error.find("cannot write " + path.string() + ": "), std::string::npos) << error;
        }
        EXPECT_EQ(FolderFiles(dir.Path()), expected) << "nothing else in the folder: no temporary file left";
    }
}

TEST(WriteFileAtomically, RefusesWhatCannotBeCreatedOrReplaced) {
    TempDir dir;
    std::string error;
    // A folder that does not exist: nothing is created.
    const std::filesystem::path missing = dir.Path() / "gone" / "state.bin";
    EXPECT_FALSE(fileio::WriteFileAtomically(missing, "x", &error));
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "gone"));

    // A folder in the file's place is not replaced, and the temporary file goes again.
    std::filesystem::create_directories(dir.Path() / "state.bin" / "inside");
    error.clear();
    EXPECT_FALSE(fileio::WriteFileAtomically(dir.Path() / "state.bin", "x", &error));
    EXPECT_NE(error.find("cannot replace " + (dir.Path() / "state.bin").string()), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "state.bin" / "inside"));
    EXPECT_TRUE(FolderFiles(dir.Path()).empty());
}

}  // namespace
}  // namespace vantrel::testing
