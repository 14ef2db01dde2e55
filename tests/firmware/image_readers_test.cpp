// Intel HEX and binary image readers.
#include "firmware/image_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Deterministic non-trivial bytes (no long runs, every value occurs).
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x >> 11);
    }
    return v;
}

TEST(HexDigit, ValuesOfEveryKindOfCharacter) {
    const std::map<char32_t, uint8_t> cases = {
        {U'0', 0},   {U'9', 9}, {U'A', 10}, {U'F', 15}, {U'a', 10},
        {U'f', 15},  {U'G', 0}, {U'g', 0},  {U' ', 0},  {U':', 0},
        {U'/', 0},   {U'@', 0}, {U'`', 0},  {U'\0', 0}, {0xFF10, 0} /* fullwidth 0 */,
        {0x1D7CE, 0} /* mathematical digit zero */};
    for (auto [c, v] : cases) EXPECT_EQ(HEX_DIGIT(c), v) << "character U+" << std::hex << uint32_t(c);
}

TEST(ReverseBits, EveryBitMovesToItsMirrorPosition) {
    for (int v = 0; v < 256; ++v) {
        uint8_t r = ReverseBits(static_cast<uint8_t>(v));
        for (int bit = 0; bit < 8; ++bit)
            ASSERT_EQ((v >> bit) & 1, (r >> (7 - bit)) & 1) << "value " << v << " bit " << bit;
    }
}

// --- Intel HEX files written by srec_cat -------------------------------------------------------------

struct SrecCase {
    const char* name;
    int address_length;  // srec_cat -address-length: 2 = 16-bit, 3 = segmented (type 02), 4 = linear (04)
    uint32_t offset;     // load address of the first byte
    size_t length;
    bool reverse;
    const char* must_contain;  // record that proves the addressing kind is exercised (nullptr: none)
};
void PrintTo(const SrecCase& c, std::ostream* os) {
    *os << c.name;
}

class HexFromSrecCat : public ::testing::TestWithParam<SrecCase> {};

TEST_P(HexFromSrecCat, ReadsBackTheBinaryAtItsAddress) {
    if (std::string(VANTREL_SREC_CAT).empty()) GTEST_SKIP() << "srec_cat is not installed";
    const SrecCase& c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> data = Bytes(c.length, c.offset);
    const std::string bin = dir.Write("in.bin", data);
    const std::string hex = dir.File("out.hex");
    std::ostringstream cmd;
    cmd << VANTREL_SREC_CAT << " '" << bin << "' -binary -offset 0x" << std::hex << c.offset << " -o '" << hex
        << "' -intel -address-length=" << std::dec << c.address_length;
    ASSERT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str();
    if (c.must_contain) {
        ASSERT_NE(ReadText(hex).find(c.must_contain), std::string::npos) << c.must_contain;
    }

    const uint32_t end = c.offset + static_cast<uint32_t>(c.length);
    for (uint32_t limit : {end + 300, end}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::vector<uint8_t> buf = NewImageBuffer(end + 300).value();
        uint32_t size = 12345;
        ASSERT_EQ(ReadHexImage(hex, buf.data(), size, limit, c.reverse), HexReadStatus::kOk);
        EXPECT_EQ(size, end);
        for (uint32_t i = 0; i < c.offset; ++i) ASSERT_EQ(buf[i], 0xFF) << "before the image, byte " << i;
        for (size_t k = 0; k < c.length; ++k)
            ASSERT_EQ(buf[c.offset + k], c.reverse ? ReverseBits(data[k]) : data[k]) << "image byte " << k;
        for (size_t i = end; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xFF) << "after the image, byte " << i;
    }
    // One byte short of room: the last data byte lies at the limit.
    std::vector<uint8_t> buf = NewImageBuffer(end + 300).value();
    uint32_t size = 777;
    EXPECT_EQ(ReadHexImage(hex, buf.data(), size, end - 1, c.reverse), HexReadStatus::kBeyondLimit);
    EXPECT_EQ(size, 777u) << "size is not reported for a failed read";
    EXPECT_FALSE(HEX_FILE_READ(hex, buf.data(), size, end - 1, c.reverse));
    for (size_t i = end - 1; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], 0xFF) << "written at or past the limit: " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Addressing, HexFromSrecCat,
    ::testing::Values(SrecCase{"Linear", 4, 0x12340, 70000, false, ":020000040001F9"},
                      SrecCase{"LinearReversed", 4, 0x12340, 70000, true, ":020000040002F8"},
                      SrecCase{"LinearHighAddress", 4, 0xFF0000, 4096, false, ":0200000400FFFB"},
                      SrecCase{"Segment", 3, 0x1FFC0, 300, false, ":020000021000EC"},
                      SrecCase{"SegmentManySegments", 3, 0x2F000, 150000, false, ":020000022000DC"},
                      SrecCase{"SegmentReversed", 3, 0x1FFC0, 300, true, ":020000022000DC"},
                      SrecCase{"SixteenBit", 2, 0x100, 1000, false, nullptr}),
    [](const ::testing::TestParamInfo<SrecCase>& info) { return std::string(info.param.name); });

// --- Hand-written HEX files: the reader's rules --------------------------------------------------------

struct HexCase {
    const char* name;
    std::string text;
    uint32_t limit;
    bool reverse;
    HexReadStatus status;
    uint32_t size;                      // expected on success
    std::map<uint32_t, uint8_t> bytes;  // every byte written; all others must stay FFh
};
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << c.name;
}

class HexRules : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexRules, ReadsAsTheRecordsSay) {
    const HexCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Write("image.hex", c.text);
    // Guard bytes behind the limit show any write past it.
    const uint32_t guard = 64;
    std::vector<uint8_t> buf = NewImageBuffer(size_t{c.limit} + guard).value();
    uint32_t size = 0xDEADBEEF;
    ASSERT_EQ(ReadHexImage(path, buf.data(), size, c.limit, c.reverse), c.status);
    EXPECT_EQ(HEX_FILE_READ(path, buf.data(), size, c.limit, c.reverse), c.status == HexReadStatus::kOk);
    if (c.status == HexReadStatus::kOk) {
        EXPECT_EQ(size, c.size);
        for (uint32_t i = 0; i < buf.size(); ++i) {
            auto it = c.bytes.find(i);
            ASSERT_EQ(buf[i], it == c.bytes.end() ? 0xFF : it->second) << "byte " << std::hex << i;
        }
    } else {
        for (uint32_t i = c.limit; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xFF) << "past the limit: " << i;
    }
}

std::string Utf16(const std::string& ascii, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char ch : ascii) {
        if (littleEndian)
            out += ch, out += '\0';
        else
            out += '\0', out += ch;
    }
    return out;
}

constexpr HexReadStatus kOk = HexReadStatus::kOk;
constexpr HexReadStatus kBeyond = HexReadStatus::kBeyondLimit;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, HexRules, ::testing::Values(
    // name, text;
    // limit, bit reversal, status, size, bytes written (every other byte must stay FFh)
    HexCase{"NoEndRecord", ":0400000001020304F2\n",
            256, false, kOk, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
    HexCase{"DescendingRecordsSizeIsEndOfLastRead", ":02001000AABB89\n:02000000CCDD55\n:00000001FF\n",
            256, false, kOk, 2, {{0x10, 0xAA}, {0x11, 0xBB}, {0, 0xCC}, {1, 0xDD}}},
    HexCase{"EndRecordStopsReading", ":0100000011EE\n:00000001FF\n:0100050022D8\n",
            256, false, kOk, 1, {{0, 0x11}}},
    HexCase{"NineCharacterLineIsSkippedNotAnEnd", ":0100000011EE\n:00000001\n:0100020022DB\n",
            256, false, kOk, 3, {{0, 0x11}, {2, 0x22}}},
    HexCase{"ShortLineMissingDigitsReadAsZero", ":01000300A\n",
            256, false, kOk, 4, {{3, 0xA0}}},
    HexCase{"ExtendedSegment1000IsBase10000", ":020000021000EC\n:01000500AB4F\n:00000001FF\n",
            0x10100, false, kOk, 0x10006, {{0x10005, 0xAB}}},
    HexCase{"ExtendedLinear0001IsBase10000", ":020000040001F9\n:01000500AB4F\n",
            0x10100, false, kOk, 0x10006, {{0x10005, 0xAB}}},
    HexCase{"LaterBaseReplacesEarlier", ":020000040001F9\n:020000020010EC\n:0100000077\n",
            0x10100, false, kOk, 0x101, {{0x100, 0x77}}},
    HexCase{"NonHexCharactersReadAsZero", ":02000000G1Z2xx\n",
            256, false, kOk, 2, {{0, 0x01}, {1, 0x02}}},
    HexCase{"ChecksumsIgnored", ":0200000012340000\n",
            256, false, kOk, 2, {{0, 0x12}, {1, 0x34}}},
    HexCase{"OtherRecordTypesIgnored",
            ":0400000300001234B3\n:0400000500000100F6\n:020000060001F7\n:0100040055A6\n",
            256, false, kOk, 5, {{4, 0x55}}},
    HexCase{"LinesWithoutColonSkipped", "this line is long enough\n;0100000011EE\n 0100010022CC\n",
            256, false, kOk, 0, {}},
    HexCase{"EmptyFile", "",
            256, false, kOk, 0, {}},
    HexCase{"LowercaseDigits", ":02000000abcd85\n",
            256, false, kOk, 2, {{0, 0xAB}, {1, 0xCD}}},
    HexCase{"BitReversal", ":03000000011280fa\n",
            256, true, kOk, 3, {{0, 0x80}, {1, 0x48}, {2, 0x01}}},
    HexCase{"CrLfAndCrLineEnds", ":0100000011EE\r\n:0100010022CC\r:0100020033AA\r\n",
            256, false, kOk, 3, {{0, 0x11}, {1, 0x22}, {2, 0x33}}},
    HexCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF:0100000011EE\n",
            256, false, kOk, 1, {{0, 0x11}}},
    HexCase{"Utf16LittleEndianByteOrderMark", Utf16(":0100000011EE\r\n:0100010022CC\r\n", true),
            256, false, kOk, 2, {{0, 0x11}, {1, 0x22}}},
    HexCase{"Utf16BigEndianByteOrderMark", Utf16(":0100000011EE\n", false),
            256, false, kOk, 1, {{0, 0x11}}},
    // A multi-byte character is one character: "é" takes position 10 alone, so the digit pair is é, 5.
    HexCase{"NonAsciiCharacterIsOnePosition", ":01000000\xC3\xA9" "5\n",
            256, false, kOk, 1, {{0, 0x05}}},
    HexCase{"DataEndingExactlyAtLimit", ":02000E00AABBxx\n",
            16, false, kOk, 16, {{14, 0xAA}, {15, 0xBB}}},
    HexCase{"DataBeyondLimitFails", ":02000F00AABBxx\n",
            16, false, kBeyond, 0, {}},
    HexCase{"BaseBeyondLimitFails", ":020000040001F9\n:0100000011EE\n",
            0x10000, false, kBeyond, 0, {}},
    // An empty data record has no byte to check, but its position still becomes the size: it is held
    // to the limit like any other record's end.
    HexCase{"EmptyRecordFarBeyondLimitFails", ":020000040100F9\n:00000000FF\n:00000001FF\n",
            0x100000, false, kBeyond, 0, {}},
    HexCase{"EmptyRecordBeyondLimitAfterDataFails", ":0100000011EE\n:00001100FF\n",
            16, false, kBeyond, 0, {}},
    HexCase{"EmptyRecordEndingAtLimit", ":0100000011EE\n:00001000FF\n",
            16, false, kOk, 16, {{0, 0x11}}},
    // FFFF0000h + FFFFh + 1 does not fit 32 bits; it must not wrap round to the buffer's start.
    HexCase{"AddressesDoNotWrapPast4GiB", ":02000004FFFFFC\n:02FFFF00AABBxx\n",
            256, false, kBeyond, 0, {}}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(HexFile, MissingOrUnopenableFileFailsWithoutMessage) {
    TempDir dir;
    std::vector<uint8_t> buf = NewImageBuffer(16).value();
    uint32_t size = 5;
    EXPECT_EQ(ReadHexImage(dir.File("absent.hex"), buf.data(), size, 16, false), HexReadStatus::kCannotOpen);
    EXPECT_EQ(ReadHexImage(dir.Dir(), buf.data(), size, 16, false), HexReadStatus::kCannotOpen);
    EXPECT_FALSE(HEX_FILE_READ(dir.File("absent.hex"), buf.data(), size, 16, false));
    EXPECT_EQ(size, 5u);
}

TEST(HexFile, LongFileAcrossReadBlocksWithCrLfSplitAtABlockBoundary) {
    // Lines with mixed ends over several 64 KiB read blocks, with one CR LF pair split between two blocks.
    TempDir dir;
    constexpr uint32_t kSize = 0x10000;
    std::string body;
    std::vector<uint8_t> expect(kSize, 0xFF);
    for (uint32_t a = 0; a < kSize; a += 16) {
        char line[64];
        std::string data;
        for (uint32_t k = 0; k < 16; ++k) {
            uint8_t b = static_cast<uint8_t>((a + k) * 7 + 3 + (a >> 8));
            expect[a + k] = b;
            char two[3];
            std::snprintf(two, sizeof two, "%02X", b);
            data += two;
        }
        std::snprintf(line, sizeof line, ":10%04X00%s00", a, data.c_str());
        body += line;
        body += (a / 16) % 3 == 0 ? "\r\n" : (a / 16) % 3 == 1 ? "\n" : "\r";
    }
    // A leading line without ':' (skipped) shifts a CR LF so that CR ends the first read block.
    size_t cr = body.rfind("\r\n", 65535 - 2);
    std::string text = std::string(65535 - cr - 1, '#') + "\n" + body;
    ASSERT_EQ(text.substr(65535, 2), "\r\n");
    const std::string path = dir.Write("big.hex", text);
    std::vector<uint8_t> buf = NewImageBuffer(kSize).value();
    uint32_t size = 0;
    ASSERT_TRUE(HEX_FILE_READ(path, buf.data(), size, kSize, false));
    EXPECT_EQ(size, kSize);
    EXPECT_EQ(buf, expect);
}

// --- Binary files ------------------------------------------------------------------------------------------

struct BinCase {
    const char* name;
    int file_bytes;  // -1: no file, -2: a directory of that name
    uint32_t limit;
    bool ok;
    std::string message;  // "<P>" stands for the path
};
void PrintTo(const BinCase& c, std::ostream* os) {
    *os << c.name;
}

class BinReader : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinReader, LimitsAndMessages) {
    const BinCase& c = GetParam();
    TempDir dir;
    std::string path = dir.File("image.bin");
    std::vector<uint8_t> data = Bytes(c.file_bytes > 0 ? c.file_bytes : 0, 99);
    if (c.file_bytes >= 0) dir.Write("image.bin", data);
    if (c.file_bytes == -2) std::filesystem::create_directory(path);

    std::vector<uint8_t> buf = NewImageBuffer(size_t{c.limit} + 32).value();
    uint32_t size = 4242;
    CollectingMessages messages;
    ASSERT_EQ(BIN_FILE_READ(path, buf.data(), size, c.limit, messages), c.ok);
    if (c.ok) {
        EXPECT_TRUE(messages.errors.empty());
        EXPECT_EQ(size, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
        for (size_t i = data.size(); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xFF) << i;
    } else {
        std::string expect = c.message;
        expect.replace(expect.find("<P>"), 3, path);
        EXPECT_EQ(messages.errors, std::vector<std::string>{expect});
        EXPECT_EQ(size, 4242u);
        for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xFF) << "buffer touched at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BinReader,
                         ::testing::Values(BinCase{"ExactlyTheFlashSize", 4096, 4096, true, ""},
                                           BinCase{"SmallerThanTheFlash", 1000, 4096, true, ""},
                                           BinCase{"OneByteMore", 4097, 4096, false,
                                                   "File <P> 4097/4096 is greater than Serial Flash!"},
                                           BinCase{"Empty", 0, 4096, false, "File <P> is empty!"},
                                           BinCase{"Missing", -1, 4096, false, "Opening <P>"},
                                           BinCase{"Directory", -2, 4096, false, "Opening <P>"}),
                         [](const ::testing::TestParamInfo<BinCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Images read for programming a unit ---------------------------------------------------------------

struct ProgramImageCase {
    const char* name;
    ImageFileKind kind;
    std::string file;  // written as image.<ext>; empty with `missing`
    bool missing;
    bool ok;
    std::string message;                // "<P>" stands for the path; empty: no message
    uint32_t size;                      // expected on success
    std::map<uint32_t, uint8_t> bytes;  // expected on success; all others FFh
};
void PrintTo(const ProgramImageCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramImage : public ::testing::TestWithParam<ProgramImageCase> {};

TEST_P(ProgramImage, RefusesImagesWithoutData) {
    const ProgramImageCase& c = GetParam();
    constexpr uint32_t kLimit = 0x1000;
    TempDir dir;
    const std::string path = c.missing ? dir.File("absent.hex") : dir.Write("image", c.file);
    std::vector<uint8_t> buf = NewImageBuffer(kLimit).value();
    uint32_t size = 4242;
    CollectingMessages messages;
    ASSERT_EQ(ReadImageToProgram(path, c.kind, buf.data(), size, kLimit, messages), c.ok);
    if (c.message.empty()) {
        EXPECT_TRUE(messages.errors.empty()) << messages.errors.front();
    } else {
        std::string expect = c.message;
        expect.replace(expect.find("<P>"), 3, path);
        EXPECT_EQ(messages.errors, std::vector<std::string>{expect});
    }
    if (!c.ok) {
        EXPECT_EQ(size, 4242u) << "size is not reported for a refused image";
        return;
    }
    EXPECT_EQ(size, c.size);
    for (uint32_t i = 0; i < buf.size(); ++i) {
        auto it = c.bytes.find(i);
        ASSERT_EQ(buf[i], it == c.bytes.end() ? 0xFF : it->second) << "byte " << i;
    }
}

constexpr const char* kNoData = "File <P> holds no image data!";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ProgramImage, ::testing::Values(
    ProgramImageCase{"HexWithData", ImageFileKind::kHex, ":0200100012349A\n:00000001FF\n", false,
                     true, "", 0x12, {{0x10, 0x12}, {0x11, 0x34}}},
    ProgramImageCase{"HexReversed", ImageFileKind::kHexReversed, ":0100000001FE\n", false,
                     true, "", 1, {{0, 0x80}}},
    ProgramImageCase{"HexOnlyEndRecord", ImageFileKind::kHex, ":00000001FF\n", false,
                     false, kNoData, 0, {}},
    ProgramImageCase{"HexOnlyEmptyDataRecords", ImageFileKind::kHexReversed, ":00000500FB\n:00080000F8\n",
                     false, false, kNoData, 0, {}},
    ProgramImageCase{"TextThatIsNotHex", ImageFileKind::kHex, "Release notes\nnothing to see here\n", false,
                     false, kNoData, 0, {}},
    ProgramImageCase{"EmptyHexFile", ImageFileKind::kHex, "", false,
                     false, kNoData, 0, {}},
    // A file of garbage bytes is still a binary image.
    ProgramImageCase{"BinaryGarbage", ImageFileKind::kBinary, "\x01\x02garbage", false,
                     true, "", 9, {{0, 1}, {1, 2}, {2, 'g'}, {3, 'a'}, {4, 'r'}, {5, 'b'}, {6, 'a'}, {7, 'g'},
                                   {8, 'e'}}},
    ProgramImageCase{"EmptyBinary", ImageFileKind::kBinary, "", false,
                     false, "File <P> is empty!", 0, {}},
    // The HEX reader's own failures stay silent here.
    ProgramImageCase{"HexBeyondTheBuffer", ImageFileKind::kHex, ":020000040100F9\n:00000000FF\n:00000001FF\n",
                     false, false, "", 0, {}},
    ProgramImageCase{"HexMissing", ImageFileKind::kHex, "", true,
                     false, "Opening <P>", 0, {}}),
    [](const ::testing::TestParamInfo<ProgramImageCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ImageBuffer, EveryByteErasedAndHugeRequestsRefused) {
    std::vector<uint8_t> buf = NewImageBuffer(0x20000).value();
    EXPECT_EQ(buf.size(), 0x20000u);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_FALSE(NewImageBuffer(SIZE_MAX).has_value());
}

}  // namespace
}  // namespace vantrel
