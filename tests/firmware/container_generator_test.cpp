// The container generator on small build-output trees: a catalogue of three records (plain HEX,
// bit-reversed HEX with an MCU image, binary) and a ROM index with '$' hexadecimal, the include file
// it writes, the container the readers then accept, and broken inputs that must leave nothing behind.
#include "firmware/container_generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "../common/build_tree.h"
#include "../common/temp_dir.h"
#include "firmware/container.h"
#include "firmware/rom_index.h"

namespace vantrel {
namespace {

using test_common::ReadFileBytes;
using test_common::WriteFileBytes;
using test_common::WriteFileText;
namespace fs = std::filesystem;

// Three records: the sizes are small, the kinds and the MCU image are those of the real catalogue.
const FIRMWARE_TYPE kRecords[] = {
    {"AAA", 1, 0, 0, 0, 0, 0, 4096, 0, "fpga/aaa/aaa.hex", 0, "", 0},
    {"BBB", 1, 0, 0, 0, 0, 0, 0x12000, 1, "fpga/bbb/bbb.hex", 2048, "mcu/bbb.hex", 0},
    {"CCC", 1, 0, 0, 0, 0, 0, 8192, 2, "fpga/ccc/ccc.bin", 0, "", 7},
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

struct Rom {
    std::string name;
    std::string address;  // as the index writes it
    uint32_t address_value;
    std::vector<uint8_t> bytes;
};

class GeneratorTest : public ::testing::Test {
  public:
    GeneratorTest() : dir_(test_common::PerTestPath("vantrel-gen")) {
        build = dir_.Path() / "build";
        roms_dir = dir_.Path() / "roms";
        include = dir_.Path() / "inc" / "QDX_DAT.INC";
        outputs = {dir_.Path() / "out" / "debug", dir_.Path() / "out" / "release"};
        fs::create_directories(include.parent_path());
        for (const fs::path& o : outputs) fs::create_directories(o);

        // AAA: 1000 bytes; BBB: an image that crosses 64 KiB (extended address records) and an MCU
        // image; CCC: a binary output.
        images["AAA"] = Pattern(1000, 1);
        images["BBB"] = Pattern(0x10400, 2);
        images["BBB/mcu"] = Pattern(1500, 3);
        images["CCC"] = Pattern(5000, 4);
        roms = {{"IMG1", "$A00000", 0xA00000, Pattern(300, 5)}, {"LOGO_2", "10489856", 10489856, Pattern(40, 6)}};
        WriteTree();
    }

    void WriteTree() {
        for (const FIRMWARE_TYPE& fw : kRecords) test_common::WriteFpgaBuildOutput(build, fw, images[fw.code]);
        WriteFileText(build / kRecords[1].avr_path, test_common::IntelHex(images["BBB/mcu"], false, false));
        std::string index = std::to_string(roms.size()) + " images\r\n";
        for (const Rom& r : roms) {
            index += r.name + ", " + r.address + ", " + std::to_string(r.bytes.size()) + "\r\n";
            WriteFileText(roms_dir / (r.name + ".ROM"), test_common::RomFileText(r.bytes));
        }
        WriteFileText(roms_dir / "FPGA_ROM.IDX", index);
    }

    ContainerGeneratorPaths Paths() const {
        ContainerGeneratorPaths p;
        p.build_outputs = build.string();
        p.roms = roms_dir.string();
        p.include_file = include.string();
        for (const fs::path& o : outputs) p.output_folders.push_back(o.string());
        return p;
    }

    bool Generate() { return CREATE_QDX_DAT(Paths(), progress, messages, kRecords); }

    std::map<std::string, uint64_t> IncludeValues() const {
        std::map<std::string, uint64_t> values;
        std::vector<uint8_t> bytes = ReadFileBytes(include);
        std::string text(bytes.begin(), bytes.end());
        size_t at = 3;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            std::string line = text.substr(at, end - at);
            size_t eq = line.find(" = ");
            values[line.substr(0, eq)] = std::stoull(line.substr(eq + 3));
            at = end + 2;
        }
        return values;
    }

    // Every file in the output, include and build folders (temporary files included).
    std::vector<std::string> OutputFolderFiles() const {
        std::vector<std::string> names;
        for (const fs::path& folder : {outputs[0], outputs[1], include.parent_path()})
            for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }

    test_common::ScopedTempDir dir_;
    fs::path build, roms_dir, include;
    std::vector<fs::path> outputs;
    std::map<std::string, std::vector<uint8_t>> images;
    std::vector<Rom> roms;
    CollectingMessages messages;
    SilentProgress progress;
};

TEST_F(GeneratorTest, IncludeFileListsEveryImageInContainerOrder) {
    ASSERT_TRUE(Generate()) << ::testing::PrintToString(messages.errors);
    EXPECT_TRUE(messages.errors.empty());

    const std::vector<uint8_t> bytes = ReadFileBytes(include);
    const std::string text(bytes.begin(), bytes.end());
    const uint32_t a = 1000, b = 0x10400, m = 1500, c = 5000, r1 = 300;
    const std::string expected = "\xEF\xBB\xBF"
                                 "FIRMWARE_AAA_DATA_POS = 0;\r\n"
                                 "FIRMWARE_AAA_DATA_SIZE = 1000;\r\n"
                                 "FIRMWARE_BBB_DATA_POS = " + std::to_string(a) + ";\r\n"
                                 "FIRMWARE_BBB_DATA_SIZE = " + std::to_string(b) + ";\r\n"
                                 "FIRMWARE_BBB_AVR_DATA_POS = " + std::to_string(a + b) + ";\r\n"
                                 "FIRMWARE_BBB_AVR_DATA_SIZE = 1500;\r\n"
                                 "FIRMWARE_CCC_DATA_POS = " + std::to_string(a + b + m) + ";\r\n"
                                 "FIRMWARE_CCC_DATA_SIZE = 5000;\r\n"
                                 "ROM_IMG1_ADD = 10485760;\r\n"
                                 "ROM_IMG1_POS = " + std::to_string(a + b + m + c) + ";\r\n"
                                 "ROM_IMG1_LEN = 300;\r\n"
                                 "ROM_LOGO_2_ADD = 10489856;\r\n"
                                 "ROM_LOGO_2_POS = " + std::to_string(a + b + m + c + r1) + ";\r\n"
                                 "ROM_LOGO_2_LEN = 40;\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(GeneratorTest, EveryCopyHoldsTheImagesTheReadersGiveBack) {
    ASSERT_TRUE(Generate()) << ::testing::PrintToString(messages.errors);
    const std::map<std::string, uint64_t> at = IncludeValues();
    const std::vector<uint8_t> first = ReadFileBytes(outputs[0] / "QDX.DAT");
    EXPECT_EQ(ReadFileBytes(outputs[1] / "QDX.DAT"), first);
    EXPECT_EQ(first.size(), at.at("ROM_LOGO_2_POS") + at.at("ROM_LOGO_2_LEN"));

    // The container reader finds each image where the include file says, bit reversal undone.
    struct Image {
        std::string prefix;
        std::vector<uint8_t> bytes;
    } expected[] = {{"FIRMWARE_AAA_DATA", images["AAA"]},      {"FIRMWARE_BBB_DATA", images["BBB"]},
                    {"FIRMWARE_BBB_AVR_DATA", images["BBB/mcu"]}, {"FIRMWARE_CCC_DATA", images["CCC"]},
                    {"ROM_IMG1", roms[0].bytes},                  {"ROM_LOGO_2", roms[1].bytes}};
    for (const Image& image : expected) {
        SCOPED_TRACE(image.prefix);
        const bool rom = image.prefix.starts_with("ROM_");
        const uint64_t pos = at.at(image.prefix + "_POS");
        const uint64_t size = at.at(image.prefix + (rom ? "_LEN" : "_SIZE"));
        ASSERT_EQ(size, image.bytes.size());
        std::vector<uint8_t> buffer(size + 16, 0xFF);
        CollectingMessages readMessages;
        for (const fs::path& o : outputs) {
            ASSERT_TRUE(QDX_DAT_READ(o.string(), uint32_t(pos), uint32_t(size), buffer, readMessages));
            EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), buffer.begin()));
        }
    }
    // Nothing but the finished files is left in the output folders.
    std::vector<std::string> files = OutputFolderFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"QDX.DAT", "QDX.DAT", "QDX_DAT.INC"}));
}

TEST_F(GeneratorTest, ReportsEachRecordAndRomOnTheStatusLine) {
    struct Recording : GeneratorProgress {
        void StatusBarInit(float mn, float mx, bool) override { events.push_back("init " + std::to_string(int(mn)) + ".." + std::to_string(int(mx))); }
        void StatusBarInc(float s, bool) override { events.push_back("inc " + std::to_string(int(s))); }
        void StatusBarOff(bool) override { events.push_back("off"); }
        void StatusMessage(const std::string& t, bool) override { events.push_back("text " + t); }
        std::vector<std::string> events;
    } recording;
    ASSERT_TRUE(CREATE_QDX_DAT(Paths(), recording, messages, kRecords));
    EXPECT_EQ(recording.events,
              (std::vector<std::string>{"init 0..3", "text AAA", "inc 1", "text BBB", "inc 1", "text CCC", "inc 1",
                                        "init 0..2", "text ", "text IMG1", "inc 1", "text LOGO_2", "inc 1", "off"}));
}

// Each broken input ends the run with its message, and no output is left behind: a folder that held
// no container has none afterwards, one that held an earlier container keeps it unchanged.
struct BrokenCase {
    const char* name;
    std::function<void(GeneratorTest&)> breakIt;
    // The messages shown, in order: the texts each of them must hold.
    std::vector<std::vector<std::string>> messages;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenInputTest : public GeneratorTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenInputTest, EndsWithItsMessageAndLeavesNoOutput) {
    const BrokenCase& c = GetParam();
    // An earlier run's container in the release folder, none in the debug folder.
    const std::vector<uint8_t> earlier = {1, 2, 3, 4, 5};
    WriteFileBytes(outputs[1] / "QDX.DAT", earlier);
    c.breakIt(*this);

    EXPECT_FALSE(Generate());
    ASSERT_EQ(messages.errors.size(), c.messages.size()) << ::testing::PrintToString(messages.errors);
    for (size_t i = 0; i < c.messages.size(); ++i)
        for (const std::string& part : c.messages[i])
            EXPECT_NE(messages.errors[i].find(part), std::string::npos) << messages.errors[i] << " should hold " << part;
    EXPECT_FALSE(fs::exists(outputs[0] / "QDX.DAT"));
    EXPECT_EQ(ReadFileBytes(outputs[1] / "QDX.DAT"), earlier);
    if (fs::exists(include.parent_path())) {
        EXPECT_FALSE(fs::exists(include));
    }
    std::vector<std::string> files;
    for (const fs::path& folder : {outputs[0], outputs[1], include.parent_path()})
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
    for (const std::string& f : files) EXPECT_EQ(f, "QDX.DAT") << "left behind";
}

std::string HexOf(std::vector<uint8_t> bytes) { return test_common::IntelHex(bytes, false, false); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInputTest,
    ::testing::Values(
        BrokenCase{"MissingHexOutput", [](GeneratorTest& t) { fs::remove(t.build / "fpga/aaa/aaa.hex"); },
                   {{"AAA: COULD NOT OPEN ", "fpga/aaa/aaa.hex"}}},
        BrokenCase{"HexBeyondTheFlash",
                   [](GeneratorTest& t) { WriteFileText(t.build / "fpga/aaa/aaa.hex", HexOf(Pattern(4097, 9))); },
                   {{"AAA: COULD NOT OPEN "}}},
        BrokenCase{"HexWithoutData",
                   [](GeneratorTest& t) { WriteFileText(t.build / "fpga/aaa/aaa.hex", ":00000001FF\r\n"); },
                   {{"holds no image data!"}, {"AAA: COULD NOT OPEN "}}},
        BrokenCase{"BinaryLargerThanTheFlash",
                   [](GeneratorTest& t) { WriteFileBytes(t.build / "fpga/ccc/ccc.bin", Pattern(8193, 1)); },
                   {{"8193/8192 is greater than Serial Flash!"}, {"CCC: COULD NOT OPEN "}}},
        BrokenCase{"EmptyBinary", [](GeneratorTest& t) { WriteFileBytes(t.build / "fpga/ccc/ccc.bin", {}); },
                   {{"is empty!"}, {"CCC: COULD NOT OPEN "}}},
        BrokenCase{"MissingMcuOutput", [](GeneratorTest& t) { fs::remove(t.build / "mcu/bbb.hex"); },
                   {{"BBB: COULD NOT OPEN ", "mcu/bbb.hex"}}},
        BrokenCase{"MissingRomIndex", [](GeneratorTest& t) { fs::remove(t.roms_dir / "FPGA_ROM.IDX"); },
                   {{"COULD NOT OPEN ROM INDEX FILE!"}}},
        BrokenCase{"IndexCountWithoutItsLines",
                   [](GeneratorTest& t) { WriteFileText(t.roms_dir / "FPGA_ROM.IDX", "3\r\nIMG1 $A00000 300\r\n"); },
                   {{"LISTS 1 OF 3 ROM IMAGES!"}}},
        BrokenCase{"IndexWithoutCount",
                   [](GeneratorTest& t) { WriteFileText(t.roms_dir / "FPGA_ROM.IDX", "IMG1 $A00000 300\r\n"); },
                   {{"LINE 1 DOES NOT START WITH THE NUMBER OF ROM IMAGES"}}},
        BrokenCase{"IndexBadHexAddress",
                   [](GeneratorTest& t) { WriteFileText(t.roms_dir / "FPGA_ROM.IDX", "1\r\nIMG1 $A0G000 300\r\n"); },
                   {{"LINE 2 ADDRESS \"$A0G000\" IS NOT A NUMBER"}}},
        BrokenCase{"IndexLineWithoutLength",
                   [](GeneratorTest& t) { WriteFileText(t.roms_dir / "FPGA_ROM.IDX", "1\r\nIMG1 $A00000\r\n"); },
                   {{"LINE 2 DOES NOT GIVE NAME, ADDRESS AND LENGTH"}}},
        BrokenCase{"IndexNameTwice",
                   [](GeneratorTest& t) {
                       WriteFileText(t.roms_dir / "FPGA_ROM.IDX", "2\r\nIMG1 $A00000 300\r\nIMG1 0 300\r\n");
                   },
                   {{"LINE 3 NAMES ROM IMG1 A SECOND TIME"}}},
        BrokenCase{"IndexZeroLength",
                   [](GeneratorTest& t) { WriteFileText(t.roms_dir / "FPGA_ROM.IDX", "1\r\nIMG1 $A00000 0\r\n"); },
                   {{"LENGTH 0 OF ROM IMG1 IS NOT 1 TO 16777216"}}},
        BrokenCase{"MissingRomFile", [](GeneratorTest& t) { fs::remove(t.roms_dir / "LOGO_2.ROM"); },
                   {{"COULD NOT OPEN ROM FILE ", "LOGO_2.ROM!"}}},
        BrokenCase{"RomFileShorterThanItsLength",
                   [](GeneratorTest& t) {
                       WriteFileText(t.roms_dir / "LOGO_2.ROM", test_common::RomFileText(Pattern(39, 6)));
                   },
                   {{"LOGO_2.ROM HOLDS 39 OF 40 BYTES!"}}},
        BrokenCase{"RomFileValueThatIsNotANumber",
                   [](GeneratorTest& t) { WriteFileText(t.roms_dir / "IMG1.ROM", "1\r\n2\r\nx3\r\n"); },
                   {{"IMG1.ROM: LINE 3 IS NOT A NUMBER!"}}},
        BrokenCase{"MissingOutputFolder", [](GeneratorTest& t) { fs::remove_all(t.outputs[0]); },
                   {{"COULD NOT CREATE ", "debug/QDX.DAT!"}}},
        BrokenCase{"MissingIncludeFolder", [](GeneratorTest& t) { fs::remove_all(t.include.parent_path()); },
                   {{"COULD NOT CREATE QDX_DAT.INC!"}}}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// A ROM file holds at least as many lines as its image is long and the index is read for as many
// entries as its count: what follows is never read, whatever it holds. The run gives the same include
// file and containers as one over the exact files.
TEST_F(GeneratorTest, LinesAfterTheCountOrTheLengthAreIgnored) {
    ASSERT_TRUE(Generate()) << ::testing::PrintToString(messages.errors);
    const std::vector<uint8_t> exactInclude = ReadFileBytes(include);
    const std::vector<uint8_t> exactContainer = ReadFileBytes(outputs[0] / "QDX.DAT");

    // the index: its two entries, then a third image, a line that is no entry and the first entry again
    WriteFileText(roms_dir / "FPGA_ROM.IDX", "2 images\r\nIMG1, $A00000, 300\r\nLOGO_2, 10489856, 40\r\n"
                                             "EXTRA $A20000 16\r\nnot an entry\r\nIMG1 0 1\r\n");
    // the ROM files: values past the length, then a line that is no number
    const std::vector<uint8_t> longer = Pattern(330, 5);  // begins with IMG1's 300 bytes
    ASSERT_TRUE(std::equal(roms[0].bytes.begin(), roms[0].bytes.end(), longer.begin()));
    WriteFileText(roms_dir / "IMG1.ROM", test_common::RomFileText(longer) + "not a value\r\n");
    WriteFileText(roms_dir / "LOGO_2.ROM", test_common::RomFileText(roms[1].bytes) + "$1FF\r\nx\r\n\r\n");
    fs::remove(outputs[0] / "QDX.DAT");
    fs::remove(include);

    ASSERT_TRUE(Generate()) << ::testing::PrintToString(messages.errors);
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(ReadFileBytes(include), exactInclude);
    EXPECT_EQ(ReadFileBytes(outputs[0] / "QDX.DAT"), exactContainer);
    EXPECT_EQ(ReadFileBytes(outputs[1] / "QDX.DAT"), exactContainer);
}

// A new output that cannot be renamed into place (its final name is taken by a folder) ends the run
// with its message, and the outputs renamed before it are put back: the include file and every
// container are those of the earlier run, still matching each other, and no temporary or kept file is
// left. Then the next run, with the way clear, replaces all of them.
TEST_F(GeneratorTest, AFailedRenameLeavesTheEarlierRunsOutputsTogether) {
    struct Case {
        const char* what;
        int blocked;  // 0, 1: that output folder's container; 2: the include file
        const char* message;
    };
    const Case cases[] = {
        {"second container", 1, "COULD NOT REPLACE "},
        {"include file", 2, "COULD NOT REPLACE "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.errors.clear();
        const fs::path finals[] = {outputs[0] / "QDX.DAT", outputs[1] / "QDX.DAT", include};
        for (const fs::path& f : finals) fs::remove_all(f);
        // an earlier run's matching outputs (the blocked one excepted: a folder holds its name)
        const std::vector<uint8_t> earlierContainer = {9, 8, 7, 6};
        const std::string earlierInclude = "FIRMWARE_AAA_DATA_POS = 0;\r\nFIRMWARE_AAA_DATA_SIZE = 4;\r\n";
        for (int i = 0; i < 3; ++i) {
            if (i == c.blocked) {
                fs::create_directories(finals[i] / "in the way");
            } else if (i == 2) {
                WriteFileText(finals[i], earlierInclude);
            } else {
                WriteFileBytes(finals[i], earlierContainer);
            }
        }

        EXPECT_FALSE(Generate());
        ASSERT_EQ(messages.errors.size(), 1u) << ::testing::PrintToString(messages.errors);
        EXPECT_NE(messages.errors[0].find(c.message + finals[c.blocked].string() + "!"), std::string::npos)
            << messages.errors[0];
        for (int i = 0; i < 3; ++i) {
            if (i == c.blocked) {
                EXPECT_TRUE(fs::is_directory(finals[i]));
            } else if (i == 2) {
                const std::vector<uint8_t> bytes = ReadFileBytes(finals[i]);
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), earlierInclude);
            } else {
                EXPECT_EQ(ReadFileBytes(finals[i]), earlierContainer) << finals[i];
            }
        }
        std::vector<std::string> files = OutputFolderFiles();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"QDX.DAT", "QDX.DAT", "QDX_DAT.INC"}));

        fs::remove_all(finals[c.blocked]);
        messages.errors.clear();
        ASSERT_TRUE(Generate()) << ::testing::PrintToString(messages.errors);
        const std::map<std::string, uint64_t> at = IncludeValues();
        EXPECT_EQ(ReadFileBytes(finals[0]).size(), at.at("ROM_LOGO_2_POS") + at.at("ROM_LOGO_2_LEN"));
        EXPECT_EQ(ReadFileBytes(finals[1]), ReadFileBytes(finals[0]));
    }
}

TEST(RomNumbers, DecimalOrDollarHexadecimalWithin32Bits) {
    struct Case {
        const char* word;
        std::optional<uint32_t> value;
    } cases[] = {{"0", 0u},          {"30720", 30720u},       {"$A00000", 0xA00000u}, {"$a00000", 0xA00000u},
                 {"$FFFFFFFF", 0xFFFFFFFFu}, {"4294967295", 0xFFFFFFFFu}, {"4294967296", std::nullopt},
                 {"$100000000", std::nullopt}, {"$", std::nullopt}, {"", std::nullopt}, {"A00", std::nullopt},
                 {"12$3", std::nullopt}, {"-1", std::nullopt}, {"$$1", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(RomNumber(c.word), c.value) << c.word;
}

TEST(RomNumbers, WordsAreRunsOfIdentifierCharacters) {
    size_t found = 0;
    EXPECT_EQ(IdentifierWords(U"  IMG_1,\t$A00000 ;30720 extra", 3, &found),
              (std::vector<std::string>{"IMG_1", "$A00000", "30720"}));
    EXPECT_EQ(found, 4u);
    EXPECT_EQ(IdentifierWords(U"a\u00e9b-c", 8), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(IdentifierWords(U" ;, ", 8).empty());
}

TEST(RomFile, LowByteOfEachValueAndSpacesAroundIt) {
    RomFileReader reader("X.ROM", 4);
    for (const char32_t* line : {U"  255 ", U"$1FF", U"\t0", U"$0a"}) ASSERT_TRUE(reader.Line(line)) << reader.Error();
    EXPECT_TRUE(reader.Complete());
    for (const char32_t* line : {U"", U"7", U"no number"}) ASSERT_TRUE(reader.Line(line)) << reader.Error();
    ASSERT_TRUE(reader.End());
    EXPECT_EQ(reader.Bytes(), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x0A}));
}

TEST(RomIndex, EntriesPastTheCountAreIgnored) {
    RomIndexReader reader("FPGA_ROM.IDX");
    ASSERT_TRUE(reader.Line(U"1"));
    EXPECT_FALSE(reader.Complete());
    ASSERT_TRUE(reader.Line(U"IMG1 $A00000 300"));
    EXPECT_TRUE(reader.Complete());
    for (const char32_t* line : {U"LOGO_2 0 40", U"IMG1 0 0", U"?"}) ASSERT_TRUE(reader.Line(line)) << reader.Error();
    ASSERT_TRUE(reader.End());
    ASSERT_EQ(reader.Entries().size(), 1u);
    EXPECT_EQ(reader.Entries()[0].name, "IMG1");
    EXPECT_EQ(reader.Entries()[0].address, 0xA00000u);
    EXPECT_EQ(reader.Entries()[0].length, 300u);
}

}  // namespace
}  // namespace vantrel
