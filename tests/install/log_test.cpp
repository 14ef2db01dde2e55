// The diagnostic log: line format, what it leaves out, rotation by renaming, the copy for support.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "../common/temp_dir.h"
#include "platform/log.h"

namespace vantrel::log {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> lines;
    std::istringstream in(Slurp(p));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Keeps the lines in memory.
struct Memory : Sink {
    void Append(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

class LogTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SetSink(nullptr);
        SetHomeForRedaction(std::getenv("HOME") ? std::getenv("HOME") : "");
    }
    test_common::ScopedTempDir dir{test_common::PerTestPath("vantrel-log")};
};

TEST_F(LogTest, LineCarriesLocalTimeKindAndText) {
    auto memory = std::make_shared<Memory>();
    SetSink(memory);
    Write(Kind::Update, "Erasing flash");
    Write(Kind::Device, "arrived: RV-TWINE ZNA10234\nforged line");
    ASSERT_EQ(memory->lines.size(), 2u);
    const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )");
    EXPECT_TRUE(std::regex_search(memory->lines[0], stamp)) << memory->lines[0];
    EXPECT_EQ(memory->lines[0].substr(30), "update Erasing flash");
    EXPECT_EQ(memory->lines[1].substr(30), "device arrived: RV-TWINE ZNA10234 forged line");
}

TEST(LogTimestamp, MillisecondsAndOffsetOfLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(Timestamp(0), "1970-01-01T00:00:00.000+00:00");
    EXPECT_EQ(Timestamp(1700000000123), "2023-11-14T22:13:20.123+00:00");
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ(Timestamp(1700000000999), "2023-11-14T17:13:20.999-05:00");
    unsetenv("TZ");
    tzset();
}

TEST(LogRedact, HomeFolderBecomesTilde) {
    struct Case {
        const char* text;
        const char* home;
        const char* want;
    } cases[] = {
        {"Opening /home/ann/fw/QDX.DAT", "/home/ann", "Opening ~/fw/QDX.DAT"},
        {"/home/ann and /home/ann/x", "/home/ann/", "~ and ~/x"},
        {"/home/anna/x stays", "/home/ann", "/home/anna/x stays"},  // another user's folder
        {"no home here", "", "no home here"},
        {"/etc/x", "/", "/etc/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Redact(c.text, c.home), c.want) << c.text;
}

TEST_F(LogTest, RepeatedLineIsCountedNotWrittenAgain) {
    auto memory = std::make_shared<Memory>();
    SetSink(memory);
    for (int i = 0; i < 4; ++i) Write(Kind::Driver, "FT_OpenEx failed: FT_DEVICE_NOT_OPENED (3)");
    Write(Kind::Device, "removed: RV-TWINE ZNA10234");
    Write(Kind::Driver, "FT_Read failed: FT_IO_ERROR (4)");
    Write(Kind::Driver, "FT_Read failed: FT_IO_ERROR (4)");
    SetSink(nullptr);  // closing writes the pending count
    ASSERT_EQ(memory->lines.size(), 5u);
    EXPECT_EQ(memory->lines[1].substr(30), "program the line above repeated 3 times");
    EXPECT_EQ(memory->lines[2].substr(30), "device removed: RV-TWINE ZNA10234");
    EXPECT_EQ(memory->lines[4].substr(30), "program the line above repeated 1 time");
}

TEST_F(LogTest, WithoutSinkNothingIsKept) {
    Write(Kind::Command, "nowhere");
    auto memory = std::make_shared<Memory>();
    SetSink(memory);
    EXPECT_TRUE(memory->lines.empty());
}

TEST_F(LogTest, HomeFolderNeverReachesTheFile) {
    SetHomeForRedaction("/home/ann");
    auto file = std::make_shared<RotatingFile>(dir.Path() / "state" / "vantrel.log");
    SetSink(file);
    Write(Kind::Command, "file dialog: /home/ann/settings/a.kds");
    SetSink(nullptr);
    const std::string text = Slurp(file->Path());
    EXPECT_EQ(text.find("/home/ann"), std::string::npos) << text;
    EXPECT_NE(text.find("~/settings/a.kds"), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(::stat(file->Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);  // the user's own
}

TEST_F(LogTest, RotatesByRenamingAndKeepsAFewGenerations) {
    const fs::path path = dir.Path() / "vantrel.log";
    RotatingFile file(path, 100, 2);
    const std::string line(39, 'a');  // 40 bytes with its line end: two lines fit in 100 bytes
    for (int i = 0; i < 9; ++i) file.Append(line.substr(0, 38) + char('0' + i));
    // Lines 0-1, 2-3, 4-5, 6-7, 8: the oldest two generations are gone.
    EXPECT_EQ(Lines(path), (std::vector<std::string>{line.substr(0, 38) + "8"}));
    EXPECT_EQ(Lines(path.string() + ".1"), (std::vector<std::string>{line.substr(0, 38) + "6", line.substr(0, 38) + "7"}));
    EXPECT_EQ(Lines(path.string() + ".2"), (std::vector<std::string>{line.substr(0, 38) + "4", line.substr(0, 38) + "5"}));
    EXPECT_FALSE(fs::exists(path.string() + ".3"));
    for (const fs::path& f : file.Files()) {
        EXPECT_LE(fs::file_size(f), 100u) << f;
    }
}

TEST_F(LogTest, LargeFileOfAnEarlierRunRotatesBeforeTheFirstLine) {
    const fs::path path = dir.Path() / "vantrel.log";
    std::ofstream(path) << std::string(95, 'x') << '\n';
    RotatingFile file(path, 100, 2);
    file.Append("new run");
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"new run"}));
    EXPECT_EQ(fs::file_size(path.string() + ".1"), 96u);
}

TEST_F(LogTest, DefaultLimitsKeepTheLogToAFewMegabytes) {
    EXPECT_LE(RotatingFile::kDefaultLimit * (RotatingFile::kDefaultGenerations + 1), 4u << 20);
    setenv("XDG_STATE_HOME", "/var/tmp/st", 1);
    EXPECT_EQ(DefaultLogPath(), fs::path("/var/tmp/st/Kalvorine Design/Vantrel/vantrel.log"));
    setenv("XDG_STATE_HOME", "relative/st", 1);  // not absolute: ignored
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(DefaultLogPath(), fs::path("/home/ann/.local/state/Kalvorine Design/Vantrel/vantrel.log"));
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
}

TEST_F(LogTest, SaveCopyJoinsGenerationsOldestFirstThroughATemporaryFile) {
    const fs::path path = dir.Path() / "vantrel.log";
    RotatingFile file(path, 20, 2);
    for (const char* l : {"first line", "second line", "third line"}) file.Append(l);
    std::string error;
    const fs::path copy = dir.Path() / "copy.txt";
    std::ofstream(copy) << "older content";
    ASSERT_TRUE(file.SaveCopy(copy, error)) << error;
    EXPECT_EQ(Slurp(copy), "first line\nsecond line\nthird line\n");
    EXPECT_FALSE(fs::exists(copy.string() + ".part"));

    const fs::path nowhere = dir.Path() / "no-such-folder" / "copy.txt";
    EXPECT_FALSE(file.SaveCopy(nowhere, error));
    EXPECT_NE(error.find("copy.txt"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

// Lines from several threads arrive whole, one to a line.
TEST_F(LogTest, LinesFromThreadsDoNotInterleave) {
    auto file = std::make_shared<RotatingFile>(dir.Path() / "vantrel.log", 1 << 20, 1);
    SetSink(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Write(Kind::Driver, "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (std::thread& th : threads) th.join();
    SetSink(nullptr);
    const std::vector<std::string> lines = Lines(file->Path());
    ASSERT_EQ(lines.size(), 800u);
    const std::regex whole(R"(^\S+ driver thread [0-3] line \d+$)");
    for (const std::string& l : lines) ASSERT_TRUE(std::regex_match(l, whole)) << l;
}

}  // namespace
}  // namespace vantrel::log
