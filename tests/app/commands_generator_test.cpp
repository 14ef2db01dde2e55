// "&Generate INC+DAT" in the factory configuration, end to end: a build-output tree for the whole
// catalogue (HEX, bit-reversed HEX and binary FPGA outputs the bench's FPGA boots, MCU outputs, a ROM
// index with '$' hexadecimal and its ROM files) becomes two container copies and the include file; the
// include file repeats the places compiled into the program, and units are updated from the new
// container.
#include "../common/build_tree.h"
#include "commands_test_base.h"

namespace vantrel::testing_support {
namespace {

namespace fs = std::filesystem;

class GeneratorCommandTest : public CommandsTest {
  protected:
    // The tree under the test's scratch folder and the factory configuration that names it.
    void WriteBuildTree() {
        const fs::path root = scratch.Path();
        const fs::path build = root / "build";
        for (uint32_t r = 0; r < kFirmwareCount; ++r) {
            const FIRMWARE_TYPE& fw = FIRMWARE_TABLE[r];
            test_common::WriteFpgaBuildOutput(build, fw, test_common::BuildOutputFpgaImage(r));
            if (fw.avr_flash_size != 0)
                test_common::WriteFileText(build / fw.avr_path,
                                           test_common::IntelHex(BuildSyntheticMcuImage(r), false, true));
        }
        // The ROM index: the extended converter's sets 7 and 8, in container order.
        std::string index = "10\r\n";
        for (uint8_t set : {uint8_t{7}, uint8_t{8}}) {
            const std::span<const ROM_IMAGE_TYPE> images = RomSet(set);
            for (uint32_t i = 0; i < images.size(); ++i) {
                const std::string name = "SET" + std::to_string(set) + "_" + std::to_string(i);
                char address[16];
                std::snprintf(address, sizeof address, i % 2 ? "$%X" : "%u", unsigned(images[i].flash_address));
                index += name + "  " + address + "  " + std::to_string(images[i].len) + "\r\n";
                test_common::WriteFileText(root / "roms" / (name + ".ROM"),
                                           test_common::RomFileText(BuildSyntheticRomImage(set, i)));
            }
        }
        test_common::WriteFileText(root / "roms" / "FPGA_ROM.IDX", index);
        Configure();
    }

    // The factory configuration naming the tree's folders (the output folders made, empty).
    void Configure() {
        const fs::path root = scratch.Path();
        const fs::path build = root / "build";
        for (const char* o : {"out/debug", "out/release", "inc"}) fs::create_directories(root / o);
        ContainerGeneratorPaths paths;
        paths.build_outputs = build.string();
        paths.roms = (root / "roms").string();
        paths.include_file = (root / "inc" / "QDX_DAT.INC").string();
        paths.output_folders = {(root / "out/debug").string(), (root / "out/release").string()};
        factory.enabled = true;
        factory.generator = paths;
    }

    // NAME = value lines of the include file, in order.
    std::vector<std::pair<std::string, uint64_t>> Include() const {
        const std::vector<uint8_t> bytes = test_common::ReadFileBytes(factory.generator->include_file);
        std::vector<std::pair<std::string, uint64_t>> lines;
        std::string text(bytes.begin(), bytes.end());
        EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
        for (size_t at = 3; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            const std::string line = text.substr(at, end - at);
            const size_t eq = line.find(" = ");
            EXPECT_TRUE(eq != std::string::npos && line.ends_with(";")) << line;
            lines.emplace_back(line.substr(0, eq), std::stoull(line.substr(eq + 3)));
            at = end + 2;
        }
        return lines;
    }
};

TEST_F(GeneratorCommandTest, RebuildsTheContainerAtTheCompiledPlacesAndUnitsUpdateFromIt) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    WriteBuildTree();
    emu::Device& kjb = Unit("KJB20001", emu::FirmwareVersion{1, 0});
    emu::Device& uka = Unit("UKA10001");
    Start();
    ASSERT_TRUE(form->MM_GenerateIncDat->isVisible());

    form->MM_GenerateIncDat->trigger();

    EXPECT_TRUE(dialogs.shown.empty()) << Shown().join(" | ").toStdString();
    for (const char* step : {"RHA", "KJB", "UKA", "SET7_0", "SET8_1"}) EXPECT_TRUE(StatusSeen(step)) << step;
    // A finished run leaves the last image's name on the status line and hides the progress bar.
    EXPECT_EQ(form->MFStatusLabel->text(), "SET8_1");
    EXPECT_TRUE(form->MFProgressBar->isHidden());
    ExpectReleased();

    // The include file gives every place the program was built with: 21 records, two with an MCU image,
    // 46 firmware lines, then three lines per ROM image.
    std::vector<std::pair<std::string, uint64_t>> expected;
    for (const FIRMWARE_TYPE& fw : FIRMWARE_TABLE) {
        const std::string f = std::string("FIRMWARE_") + fw.code;
        expected.insert(expected.end(), {{f + "_DATA_POS", fw.fpga_pos}, {f + "_DATA_SIZE", fw.fpga_size}});
        if (fw.avr_flash_size != 0)
            expected.insert(expected.end(), {{f + "_AVR_DATA_POS", fw.avr_pos}, {f + "_AVR_DATA_SIZE", fw.avr_size}});
    }
    ASSERT_EQ(expected.size(), 46u);
    for (uint8_t set : {uint8_t{7}, uint8_t{8}}) {
        const std::span<const ROM_IMAGE_TYPE> images = RomSet(set);
        for (uint32_t i = 0; i < images.size(); ++i) {
            const std::string r = "ROM_SET" + std::to_string(set) + "_" + std::to_string(i);
            expected.insert(expected.end(), {{r + "_ADD", images[i].flash_address}, {r + "_POS", images[i].pos},
                                             {r + "_LEN", images[i].len}});
        }
    }
    EXPECT_EQ(Include(), expected);

    const std::string debug = factory.generator->output_folders[0] + "/";
    const std::string release = factory.generator->output_folders[1] + "/";
    EXPECT_EQ(fs::file_size(debug + "QDX.DAT"), kContainerSize);
    EXPECT_TRUE(test_common::ReadFileBytes(debug + "QDX.DAT") == test_common::ReadFileBytes(release + "QDX.DAT"));

    // The old unit takes the new container's image (written bit-reversed, read back straight) and runs it.
    form->usb->Images = std::make_shared<ContainerImages>(debug, form.get());
    dialogs.answers = {Button::Yes};
    Commands().UpdateDeviceButtonClick();
    EXPECT_EQ(ShownSteps(), QStringList{}) << Shown().join(" | ").toStdString();
    EXPECT_TRUE(Programmed(kjb));
    const uint32_t kjbRecord = DEVICE_CODE_TABLE[*FindDeviceCode("KJB")].fw_index;
    EXPECT_TRUE(HoldsAt(FlashOf(kjb).Memory(), 0, test_common::BuildOutputFpgaImage(kjbRecord)));
    EXPECT_TRUE(SameVersion(Running(kjb), Latest("KJB")));
    ExpectReleased();

    // The MCU image comes from the new container too.
    Cycles(1);
    Select(1);
    dialogs.shown.clear();
    Commands().UpdateMCUButtonClick();
    EXPECT_TRUE(dialogs.shown.empty()) << Shown().join(" | ").toStdString();
    const uint32_t ukaRecord = DEVICE_CODE_TABLE[*FindDeviceCode("UKA")].fw_index;
    EXPECT_TRUE(HoldsAt(uka.Parts().mcu->Flash(), 0, BuildSyntheticMcuImage(ukaRecord)));
    ExpectReleased();
}

TEST_F(GeneratorCommandTest, MissingBuildOutputEndsTheRunWithItsMessageAndNoContainer) {
    WriteBuildTree();
    const FIRMWARE_TYPE& kjd = FIRMWARE_TABLE[9];
    ASSERT_STREQ(kjd.code, "KJD");
    const fs::path missing = fs::path(factory.generator->build_outputs) / kjd.image_path;
    fs::remove(missing);
    Unit("KJB20001");
    Start();

    form->MM_GenerateIncDat->trigger();

    EXPECT_EQ(Shown(), QStringList{QString::fromStdString("KJD: COULD NOT OPEN " + missing.string())});
    EXPECT_TRUE(StatusSeen("KJB"));
    EXPECT_FALSE(StatusSeen("YRA"));
    EXPECT_EQ(form->MFStatusLabel->text(), "");
    EXPECT_TRUE(form->MFProgressBar->isHidden());
    for (const std::string& folder : factory.generator->output_folders) EXPECT_TRUE(fs::is_empty(folder)) << folder;
    EXPECT_FALSE(fs::exists(factory.generator->include_file));
    ExpectReleased();
}

TEST_F(GeneratorCommandTest, BusyWindowOrHeldLinkKeepsTheCommandOut) {
    Configure();
    Unit("KJB20001");
    Start();
    for (const Activity busy : {Activity::Command, Activity::Holding}) {
        const BusyState::Scope held(form->session->Busy(), busy);
        form->MM_GenerateIncDat->trigger();
    }
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(fs::exists(factory.generator->include_file));
}

}  // namespace
}  // namespace vantrel::testing_support
