// Reading images out of the firmware container.
#include "firmware/container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/image_readers.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

std::vector<uint8_t> Numbered(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    return v;
}

struct ReadCase {
    const char* name;
    int file_bytes;  // -1: no container, -2: a directory named QDX.DAT
    uint32_t position;
    uint32_t size;
    size_t buffer;
    bool ok;
    const char* message;  // followed by the container's path
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ContainerRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ContainerRead, WholeImageOrFailureWithMessage) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> content = Numbered(c.file_bytes > 0 ? c.file_bytes : 0);
    if (c.file_bytes >= 0) dir.Write("QDX.DAT", content);
    if (c.file_bytes == -2) std::filesystem::create_directory(dir.File("QDX.DAT"));

    // Guard bytes behind the buffer the reader is given show any overrun.
    std::vector<uint8_t> storage = NewImageBuffer(c.buffer + 64).value();
    std::span<uint8_t> buffer(storage.data(), c.buffer);
    CollectingMessages messages;
    ASSERT_EQ(QDX_DAT_READ(dir.Dir(), c.position, c.size, buffer, messages), c.ok);
    for (size_t i = c.buffer; i < storage.size(); ++i) ASSERT_EQ(storage[i], 0xFF) << "overrun at " << i;
    if (c.ok) {
        EXPECT_TRUE(messages.errors.empty());
        for (uint32_t k = 0; k < c.size; ++k) ASSERT_EQ(storage[k], content[c.position + k]) << k;
        for (size_t i = c.size; i < c.buffer; ++i) ASSERT_EQ(storage[i], 0xFF) << "beyond the image: " << i;
    } else {
        EXPECT_EQ(messages.errors, std::vector<std::string>{c.message + dir.File("QDX.DAT")});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerRead,
    ::testing::Values(ReadCase{"ImageInTheMiddle", 10000, 1234, 5000, 8192, true, ""},
                      ReadCase{"ImageAtTheStart", 10000, 0, 10000, 10000, true, ""},
                      ReadCase{"ImageEndingAtTheFileEnd", 10000, 9000, 1000, 4096, true, ""},
                      ReadCase{"SizeZeroReadsNothing", 10000, 500, 0, 64, true, ""},
                      ReadCase{"TruncatedContainerFails", 10000, 9000, 1001, 4096, false, "Reading "},
                      ReadCase{"PositionPastTheEndFails", 10000, 20000, 16, 64, false, "Reading "},
                      ReadCase{"EmptyContainerFails", 0, 0, 16, 64, false, "Reading "},
                      ReadCase{"ImageLargerThanTheBufferFails", 10000, 0, 4097, 4096, false, "Reading "},
                      ReadCase{"MissingContainer", -1, 0, 16, 64, false, "Opening "},
                      ReadCase{"ContainerIsADirectory", -2, 0, 16, 64, false, "Opening "}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ContainerPath, DirectoryWithOrWithoutSeparator) {
    EXPECT_EQ(ContainerPathIn("/opt/vantrel/"), "/opt/vantrel/QDX.DAT");
    EXPECT_EQ(ContainerPathIn("/opt/vantrel"), "/opt/vantrel/QDX.DAT");
    TempDir dir;
    dir.Write("QDX.DAT", Numbered(100));
    std::vector<uint8_t> buf(10);
    CollectingMessages messages;
    std::string noSeparator = dir.Dir();
    noSeparator.pop_back();
    EXPECT_TRUE(QDX_DAT_READ(noSeparator, 50, 10, buf, messages));
    const std::vector<uint8_t> content = Numbered(100);
    EXPECT_EQ(buf, std::vector<uint8_t>(content.begin() + 50, content.begin() + 60));
}

TEST(ContainerPath, DefaultIsBesideTheRunningProgram) {
    // Where the running program lies, told independently of the code under test.
    const std::string path = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/QDX.DAT";
    if (std::filesystem::exists(path)) GTEST_SKIP() << "a container already lies beside the test program";
    struct Remove {
        std::string p;
        ~Remove() { std::filesystem::remove(p); }
    } remove{path};

    std::vector<uint8_t> buf(4);
    CollectingMessages messages;
    EXPECT_FALSE(QDX_DAT_READ(0, 4, buf, messages));
    EXPECT_EQ(messages.errors, std::vector<std::string>{"Opening " + path});

    const std::vector<uint8_t> content = Numbered(64);
    TempDir scratch;
    std::filesystem::copy_file(scratch.Write("c", content), path);
    messages.errors.clear();
    ASSERT_TRUE(QDX_DAT_READ(60, 4, buf, messages));
    EXPECT_EQ(buf, std::vector<uint8_t>(content.begin() + 60, content.end()));
    EXPECT_TRUE(messages.errors.empty());
}

TEST(ContainerFile, ReadsImagesInAnyOrderFromOneOpenFile) {
    TempDir dir;
    const std::vector<uint8_t> content = Numbered(50000);
    dir.Write("QDX.DAT", content);
    ContainerFile file;
    ASSERT_TRUE(file.Open(dir.File("QDX.DAT")));
    struct Piece {
        uint32_t pos, len;
    };
    for (Piece p : {Piece{40000, 3072}, Piece{0, 30720}, Piece{49000, 1000}, Piece{12345, 1}}) {
        std::vector<uint8_t> buf(p.len);
        ASSERT_TRUE(file.ReadAt(p.pos, p.len, buf.data())) << p.pos;
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), content.begin() + p.pos)) << p.pos;
    }
    std::vector<uint8_t> buf(2);
    EXPECT_FALSE(file.ReadAt(49999, 2, buf.data())) << "a read running past the end is not a read";
    std::vector<uint8_t> after(16);
    EXPECT_TRUE(file.ReadAt(16, 16, after.data())) << "a failed read leaves the file usable";
    file.Close();
    EXPECT_FALSE(file.ReadAt(0, 1, buf.data()));
    EXPECT_FALSE(ContainerFile().Open(dir.File("absent")));
}

}  // namespace
}  // namespace vantrel
