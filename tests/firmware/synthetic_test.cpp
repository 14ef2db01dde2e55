// Synthetic images and the synthetic container: what the emulated FPGA boots from, and a container the
// program reads like the real one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/catalogue.h"
#include "firmware/container.h"
#include "firmware/image_readers.h"
#include "firmware/rom_tables.h"
#include "firmware/synthetic_container.h"
#include "firmware/synthetic_image.h"
#include "temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

uint32_t BitwiseCrc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

TEST(Crc32, StandardCheckValueAndEveryLengthAgainstABitwiseReference) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = SyntheticPatternByte(7, static_cast<uint32_t>(i));
    for (size_t from : {0, 1, 3, 7})
        for (size_t n = 0; n + from <= data.size(); n += (n < 40 ? 1 : 37))
            ASSERT_EQ(Crc32(data.data() + from, n), BitwiseCrc32(data.data() + from, n)) << from << "+" << n;
}

TEST(SyntheticImage, EveryRecordCarriesItsIdentityAndCatalogueVersion) {
    for (uint32_t r = 0; r < kFirmwareCount; ++r) {
        const FIRMWARE_TYPE& fw = FIRMWARE_TABLE[r];
        SCOPED_TRACE(fw.code);
        std::vector<uint8_t> image = BuildSyntheticFpgaImage(r);
        ASSERT_EQ(image.size(), fw.fpga_size);
        // In flash the image is followed by erased bytes; the header still tells the image's own size.
        std::vector<uint8_t> flash = NewImageBuffer(fw.flash_size).value();
        std::copy(image.begin(), image.end(), flash.begin());
        std::optional<SyntheticImageInfo> info = ParseSyntheticHeader(flash.data(), flash.size());
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->record, r);
        EXPECT_EQ(info->major, fw.fw_major);
        EXPECT_EQ(info->minor, fw.fw_minor);
        EXPECT_EQ(info->size, fw.fpga_size);
    }
}

TEST(SyntheticImage, OlderVersionDiffersOnlyInTheHeader) {
    std::vector<uint8_t> current = BuildSyntheticFpgaImage(13);
    std::vector<uint8_t> old = BuildSyntheticFpgaImage(13, 1, 2);
    std::optional<SyntheticImageInfo> info = ParseSyntheticHeader(old.data(), old.size());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->major, 1u);
    EXPECT_EQ(info->minor, 2u);
    ASSERT_EQ(old.size(), current.size());
    EXPECT_NE(old, current);
    EXPECT_TRUE(
        std::equal(old.begin() + kSyntheticHeaderSize, old.end(), current.begin() + kSyntheticHeaderSize));
    EXPECT_THROW(BuildSyntheticFpgaImage(13, 65536, 0), std::invalid_argument);
    EXPECT_THROW(BuildSyntheticFpgaImage(21), std::out_of_range);
}

// What must keep the emulated FPGA from booting.
TEST(SyntheticImage, DamagedOrIncompleteImagesAreRejected) {
    const std::vector<uint8_t> good = BuildSyntheticFpgaImage(7);  // KJA: 0x8F62C bytes
    const size_t size = good.size();
    struct Damage {
        const char* name;
        size_t at;       // byte to flip (SIZE_MAX: none)
        size_t visible;  // bytes handed to the parser
    };
    const Damage cases[] = {
        {"magic", 0, size},
        {"checksum field", 9, size},
        {"record field", 13, size},
        {"minor version field", 17, size},
        {"size field", 21, size},
        {"first body byte", kSyntheticHeaderSize, size},
        {"byte in a hole", size / 2 + 1, size},
        {"last byte", size - 1, size},
        {"flash shorter than the image", SIZE_MAX, size - 1},
        {"less than a header", SIZE_MAX, kSyntheticHeaderSize - 1},
    };
    ASSERT_TRUE(ParseSyntheticHeader(good.data(), size).has_value());
    for (const Damage& d : cases) {
        std::vector<uint8_t> image = good;
        if (d.at != SIZE_MAX) image[d.at] ^= 0x10;
        EXPECT_FALSE(ParseSyntheticHeader(image.data(), d.visible).has_value()) << d.name;
    }
    EXPECT_FALSE(ParseSyntheticHeader(nullptr, 0).has_value());
    std::vector<uint8_t> erased(4096, 0xFF);
    EXPECT_FALSE(ParseSyntheticHeader(erased.data(), erased.size()).has_value()) << "an erased flash";
}

TEST(SyntheticImage, ImagesOfTheSameSizeDifferAndAShiftIsCaught) {
    // RHA and RHB have images of equal size: swapping them must not go unnoticed.
    const std::vector<uint8_t> rha = BuildSyntheticFpgaImage(0);
    const std::vector<uint8_t> rhb = BuildSyntheticFpgaImage(1);
    ASSERT_EQ(rha.size(), rhb.size());
    size_t sameTail = 0;
    for (size_t i = rha.size() - kSyntheticHeadTail; i < rha.size(); ++i) sameTail += rha[i] == rhb[i];
    EXPECT_LT(sameTail, kSyntheticHeadTail / 64) << "the patterns of two records must be unrelated";
    // Every pattern page of the body, not only head and tail, tells where it belongs.
    const size_t page = kSyntheticPatternStride * 3;
    EXPECT_FALSE(std::equal(rha.begin() + page, rha.begin() + page + 256, rha.begin() + page + 1));
    EXPECT_FALSE(std::all_of(rha.begin() + page, rha.begin() + page + 256, [](uint8_t b) { return b == 0; }));
    // Dense images have the pattern in every byte.
    const std::vector<uint8_t> dense = BuildSyntheticFpgaImage(7, 0);
    EXPECT_LT(std::count(dense.begin(), dense.end(), uint8_t{0}), static_cast<long>(dense.size() / 128));
    EXPECT_TRUE(ParseSyntheticHeader(dense.data(), dense.size()).has_value());
}

TEST(SyntheticImage, McuImagesHaveBlankPagesAndRomImagesTheirLengths) {
    for (uint32_t r = 0; r < kFirmwareCount; ++r) {
        std::vector<uint8_t> mcu = BuildSyntheticMcuImage(r);
        ASSERT_EQ(mcu.size(), FIRMWARE_TABLE[r].avr_size) << r;
        for (size_t p = 0; p * 256 < mcu.size(); ++p) {
            auto from = mcu.begin() + p * 256, to = mcu.begin() + std::min(mcu.size(), (p + 1) * 256);
            bool blank = std::all_of(from, to, [](uint8_t b) { return b == 0xFF; });
            bool shouldBeBlank =
                p >= kSyntheticMcuBlankFirst && p < kSyntheticMcuBlankFirst + kSyntheticMcuBlankCount;
            EXPECT_EQ(blank, shouldBeBlank) << "record " << r << " page " << p;
        }
    }
    const std::vector<uint8_t> uja = BuildSyntheticMcuImage(19), uka = BuildSyntheticMcuImage(20);
    EXPECT_FALSE(std::equal(uka.begin(), uka.begin() + 256, uja.begin())) << "MCU images of two types differ";
    for (uint8_t set : {7, 8})
        for (uint32_t i = 0; i < RomSet(set).size(); ++i)
            EXPECT_EQ(BuildSyntheticRomImage(set, i).size(), RomSet(set)[i].len);
    EXPECT_THROW(BuildSyntheticRomImage(7, 8), std::out_of_range);
    EXPECT_THROW(BuildSyntheticRomImage(3, 0), std::out_of_range);
}

// --- The container ---------------------------------------------------------------------------------------

uint64_t DiskBytes(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return UINT64_MAX;
    return uint64_t(st.st_blocks) * 512;
}

// Reads every image back through the program's own container reader and compares it with what the
// generator meant to put there.
void ExpectContainerHolds(const std::string& dir, const std::vector<SyntheticVersion>& versions) {
    CollectingMessages messages;
    for (uint32_t r = 0; r < kFirmwareCount; ++r) {
        const FIRMWARE_TYPE& fw = FIRMWARE_TABLE[r];
        SCOPED_TRACE(fw.code);
        uint32_t major = fw.fw_major, minor = fw.fw_minor;
        for (const SyntheticVersion& v : versions)
            if (v.record == r) major = v.major, minor = v.minor;

        std::vector<uint8_t> image = NewImageBuffer(fw.flash_size).value();
        ASSERT_TRUE(QDX_DAT_READ(dir, fw.fpga_pos, fw.fpga_size, image, messages));
        std::optional<SyntheticImageInfo> info = ParseSyntheticHeader(image.data(), image.size());
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->record, r);
        EXPECT_EQ(info->major, major);
        EXPECT_EQ(info->minor, minor);
        const std::vector<uint8_t> expect = BuildSyntheticFpgaImage(r, major, minor);
        ASSERT_TRUE(std::equal(expect.begin(), expect.end(), image.begin()));

        if (fw.avr_flash_size != 0) {
            std::vector<uint8_t> mcu = NewImageBuffer(fw.avr_flash_size).value();
            ASSERT_TRUE(QDX_DAT_READ(dir, fw.avr_pos, fw.avr_size, mcu, messages));
            const std::vector<uint8_t> expectMcu = BuildSyntheticMcuImage(r);
            EXPECT_TRUE(std::equal(expectMcu.begin(), expectMcu.end(), mcu.begin()));
            EXPECT_TRUE(
                std::all_of(mcu.begin() + fw.avr_size, mcu.end(), [](uint8_t b) { return b == 0xFF; }));
        }
    }
    for (uint8_t set : {7, 8}) {
        std::vector<uint8_t> buf(RomSetLongest(set));
        for (uint32_t i = 0; i < RomSet(set).size(); ++i) {
            const ROM_IMAGE_TYPE& rom = RomSet(set)[i];
            ASSERT_TRUE(QDX_DAT_READ(dir, rom.pos, rom.len, buf, messages));
            const std::vector<uint8_t> expect = BuildSyntheticRomImage(set, i);
            EXPECT_TRUE(std::equal(expect.begin(), expect.end(), buf.begin()))
                << "set " << int(set) << " image " << i;
        }
    }
    EXPECT_TRUE(messages.errors.empty());
}

TEST(SyntheticContainer, ReadsLikeTheRealOneAndCostsLittleDisk) {
    TempDir dir;
    const std::string path = dir.File("QDX.DAT");
    std::string error;
    ASSERT_TRUE(WriteSyntheticContainer(path, {}, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), kContainerSize);
    EXPECT_LT(DiskBytes(path), 4u << 20) << "the container should be written sparse";
    ExpectContainerHolds(dir.Dir(), {});

    // Nothing lies beyond the last ROM image.
    std::vector<uint8_t> buf(1);
    CollectingMessages messages;
    EXPECT_FALSE(QDX_DAT_READ(dir.Dir(), kContainerSize, 1, buf, messages));
}

TEST(SyntheticContainer, ChosenRecordsCarryOlderVersions) {
    TempDir dir;
    const std::vector<SyntheticVersion> old = {{13, 1, 2}, {18, 1, 4}, {19, 0, 9}};
    std::string error;
    ASSERT_TRUE(WriteSyntheticContainer(dir.File("QDX.DAT"), {old, kSyntheticPatternStride}, &error))
        << error;
    ExpectContainerHolds(dir.Dir(), old);
}

TEST(SyntheticContainer, ReplacesAnExistingFileAndRefusesBadOptions) {
    TempDir dir;
    // An older, longer file: non-zero bytes where the new container has a hole, and a tail to cut off.
    const std::string path = dir.Write("QDX.DAT", std::string(200000, '\x5A'));
    std::filesystem::resize_file(path, kContainerSize + 100);
    std::string error;
    ASSERT_TRUE(WriteSyntheticContainer(path, {}, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), kContainerSize);
    std::vector<uint8_t> hole(256);
    CollectingMessages messages;
    // Bytes of a hole in record 0's image: zero, not what the old file held there.
    ASSERT_TRUE(QDX_DAT_READ(dir.Dir(), FIRMWARE_TABLE[0].fpga_pos + 100000, 256, hole, messages));
    EXPECT_EQ(hole, std::vector<uint8_t>(256, 0));

    struct Bad {
        const char* name;
        SyntheticContainerOptions options;
        std::string path;
    };
    const Bad bad[] = {
        {"unknown record", {{{21, 1, 0}}, kSyntheticPatternStride}, dir.File("a.dat")},
        {"version too large", {{{3, 1, 70000}}, kSyntheticPatternStride}, dir.File("b.dat")},
        {"folder missing", {}, dir.File("no/such/folder/QDX.DAT")},
    };
    for (const Bad& b : bad) {
        error.clear();
        EXPECT_FALSE(WriteSyntheticContainer(b.path, b.options, &error)) << b.name;
        EXPECT_FALSE(error.empty()) << b.name;
    }
}

TEST(SyntheticContainer, CommandLineTool) {
    TempDir dir;
    const std::string tool = VANTREL_MKCONTAINER;
    const std::string out = dir.File("QDX.DAT");
    auto run = [&](const std::string& args) {
        int rc = std::system((tool + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    // SYB names the SYA record (13); a record may also be given by number.
    ASSERT_EQ(run("--version SYB=1.2 --version 19=0.9 '" + out + "'"), 0);
    ExpectContainerHolds(dir.Dir(), {{13, 1, 2}, {19, 0, 9}});

    for (const char* args : {"", "--version XYZ=1.0 x.dat", "--version SYA=1 x.dat", "--version 21=1.0 x.dat",
                             "--version SYA=1.70000 x.dat", "--bogus x.dat", "a.dat b.dat"})
        EXPECT_NE(run(args), 0) << args;
}

}  // namespace
}  // namespace vantrel
