// The extended converter's ROM images written into a unit's flash (WriteAllROMs, YraRomProgram) on the
// in-process bench, without a window: where the images land, what is sent to the flash, the messages
// and status texts, and every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "commands_fixture.h"
#include "emulator/in_process.h"
#include "firmware/container_images.h"
#include "firmware/messages.h"
#include "firmware/rom_tables.h"
#include "firmware/synthetic_image.h"
#include "link/tusb.h"
#include "panels/extended/yra_rom.h"
#include "platform/program_directory.h"

namespace vantrel {

namespace testing_support {
namespace {

class RomProgramTest : public ::testing::Test {
  protected:
    // A unit whose flash is blank, as right after the chip erase of a firmware write.
    emu::Device& AddErasedUnit(const std::string& serial) {
        emu::DeviceConfig config;
        config.serial = serial;
        emu::Device& d = bench.AddDevice(config);
        d.SetPinBytesPerSecond(1000000);
        emu::BoardPartsOptions options;
        options.blank_flash = true;
        parts = emu::AttachBoardParts(d, options);
        return d;
    }
    void StartLink(const std::string& firmwareDir) {
        usb = std::make_unique<TUSB>(status, clock, emu::InProcessLibrary(bench));
        ScanResult scan;
        ASSERT_TRUE(usb->USB_Find_Devices(false, scan));
        usb->Units().NumDevices = scan.count;
        for (uint32_t i = 0; i < scan.count; ++i) usb->Units().DevInfo[i] = scan.units[i];
        usb->Images = std::make_shared<ContainerImages>(firmwareDir);
    }
    bool OpenForFlash() { return usb->OpenForFlash(0); }
    const std::vector<uint8_t>& Flash() const { return parts.flash->Memory(); }
    std::set<uint8_t> ExecutedOpcodes() const {
        std::set<uint8_t> ops;
        for (const emu::FlashCommand& c : parts.flash->Log())
            if (c.executed) ops.insert(c.opcode);
        return ops;
    }
    // Page programs by address, in the order sent.
    std::vector<uint32_t> ProgramAddresses() const {
        std::vector<uint32_t> at;
        for (const emu::FlashCommand& c : parts.flash->Log())
            if (c.executed && c.opcode == 0x02) at.push_back(c.address);
        return at;
    }

    VirtualClock clock;
    RecordingStatus status;
    emu::Bench bench{clock};
    emu::BoardParts parts;
    std::unique_ptr<TUSB> usb;
    CollectingMessages messages;
    CommandsScratch scratch;
};

TEST_F(RomProgramTest, SetSevenLandsAtItsFlashAddressesFromTheContainer) {
    AddErasedUnit("YRA10001");
    StartLink(SharedContainerDir());
    ASSERT_TRUE(OpenForFlash());
    parts.flash->ClearLog();

    EXPECT_TRUE(WriteAllROMs(*usb, 0, true, 7, messages));
    EXPECT_TRUE(messages.errors.empty());

    // Every image is the container's bytes at its position, at its flash address; what lies between
    // and above the images stays erased.
    const std::vector<uint8_t>& flash = Flash();
    uint32_t end = 0;
    for (const ROM_IMAGE_TYPE& image : ROM_SET_7) {
        std::vector<uint8_t> bytes = ContainerBytes(SharedContainerDir(), image.pos, image.len);
        EXPECT_EQ(bytes, BuildSyntheticRomImage(7, uint32_t(&image - ROM_SET_7.data())));
        EXPECT_TRUE(HoldsAt(flash, image.flash_address, bytes)) << std::hex << image.flash_address;
        EXPECT_TRUE(AllErased(flash, end, image.flash_address))
            << "before " << std::hex << image.flash_address;
        end = image.flash_address + image.len;
    }
    EXPECT_TRUE(AllErased(flash, end, flash.size()));

    // Pages only, into the erased flash: no erase of any kind, ascending 256-byte pages per image.
    EXPECT_EQ(ExecutedOpcodes(), (std::set<uint8_t>{0x06, 0x02}));
    std::vector<uint32_t> pages = ProgramAddresses();
    uint32_t expected_pages = 0;
    for (const ROM_IMAGE_TYPE& image : ROM_SET_7) expected_pages += (image.len + 255) / 256;
    EXPECT_EQ(pages.size(), expected_pages);
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    EXPECT_EQ(pages.front(), 0xA00000u);

    // One status text per image, in decimal, then the status line cleared. The unit stays open for the
    // release that follows.
    std::vector<std::string> expected;
    for (int i = 1; i <= 8; ++i)
        expected.push_back("Programming YRA10001 ROM " + std::to_string(i) + " of 8");
    expected.push_back("");
    EXPECT_EQ(status.texts, expected);
    EXPECT_FALSE(status.visible);
    EXPECT_TRUE(usb->Port().IsOpen());
    EXPECT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
}

TEST_F(RomProgramTest, SetEightOnAFourLineUnitGoesOutInQpi) {
    // No catalogue type carries set 8, and none of the four-line types a set at all; such a unit's flash
    // is written as its FPGA image is.
    AddErasedUnit("YRB10001");
    StartLink(SharedContainerDir());
    ASSERT_TRUE(OpenForFlash());
    parts.flash->ClearLog();

    EXPECT_TRUE(WriteAllROMs(*usb, 0, true, 8, messages));
    const std::vector<uint8_t>& flash = Flash();
    EXPECT_TRUE(HoldsAt(flash, 0xA00000, BuildSyntheticRomImage(8, 0)));
    EXPECT_TRUE(HoldsAt(flash, 0xA01000, BuildSyntheticRomImage(8, 1)));
    EXPECT_TRUE(AllErased(flash, 0xA00000 + 2048, 0xA01000));
    EXPECT_EQ(ProgramAddresses().size(), 8u + 12u);
    for (const emu::FlashCommand& c : parts.flash->Log()) {
        if (c.opcode == 0x02) {
            EXPECT_TRUE(c.qpi);
        }
    }
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Programming YRB10001 ROM 1 of 2",
                                                      "Programming YRB10001 ROM 2 of 2", ""}));
    EXPECT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
}

TEST_F(RomProgramTest, WithoutAnOpenUnitEachImageIsErasedAndWrittenOnItsOwn) {
    // initProgram false: the unit is closed and its flash not erased (here: full of an old ROM set).
    AddErasedUnit("YRA10001");
    std::vector<uint8_t> old(0x12000, 0x00);
    parts.flash->Write(0xA00000, old.data(), old.size());
    StartLink(SharedContainerDir());
    parts.flash->ClearLog();

    EXPECT_TRUE(WriteAllROMs(*usb, 0, false, 7, messages));
    const std::vector<uint8_t>& flash = Flash();
    for (const ROM_IMAGE_TYPE& image : ROM_SET_7) {
        EXPECT_TRUE(HoldsAt(flash, image.flash_address,
                            BuildSyntheticRomImage(7, uint32_t(&image - ROM_SET_7.data()))));
    }
    // Each image's 4,096-byte sectors were erased with D7h first, and only those.
    std::set<uint32_t> erased;
    for (const emu::FlashCommand& c : parts.flash->Log())
        if (c.executed && c.opcode == 0xD7) erased.insert(c.address);
    std::set<uint32_t> expected;
    for (const ROM_IMAGE_TYPE& image : ROM_SET_7)
        for (uint32_t a = image.flash_address; a < image.flash_address + image.len; a += 4096)
            expected.insert(a);
    EXPECT_EQ(erased, expected);
    EXPECT_FALSE(usb->Port().IsOpen());
}

TEST_F(RomProgramTest, MissingContainerWritesNothing) {
    AddErasedUnit("YRA10001");
    StartLink(scratch.Dir());  // no container here
    ASSERT_TRUE(OpenForFlash());
    parts.flash->ClearLog();

    EXPECT_FALSE(WriteAllROMs(*usb, 0, true, 7, messages));
    EXPECT_EQ(messages.errors, (std::vector<std::string>{"Opening " + scratch.ContainerFile()}));
    EXPECT_TRUE(parts.flash->Log().empty());
    EXPECT_TRUE(status.texts.empty());
    EXPECT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
}

TEST_F(RomProgramTest, ContainerEndingInsideAnImageStopsThereWithItsStatusText) {
    AddErasedUnit("YRA10001");
    scratch.WithContainer();
    // The container ends 100 bytes into the fourth image.
    std::filesystem::resize_file(scratch.ContainerFile(), ROM_SET_7[3].pos + 100);
    StartLink(scratch.Dir());
    ASSERT_TRUE(OpenForFlash());

    EXPECT_FALSE(WriteAllROMs(*usb, 0, true, 7, messages));
    EXPECT_EQ(messages.errors, (std::vector<std::string>{"Reading Programming YRA10001 ROM 4 of 8"}));
    const std::vector<uint8_t>& flash = Flash();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(HoldsAt(flash, ROM_SET_7[i].flash_address, BuildSyntheticRomImage(7, i))) << i;
    EXPECT_TRUE(AllErased(flash, ROM_SET_7[3].flash_address, flash.size()));
    EXPECT_EQ(status.text, "");
    EXPECT_FALSE(status.visible);
    EXPECT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
}

TEST_F(RomProgramTest, FailedWriteEndsTheSet) {
    emu::Device& d = AddErasedUnit("YRA10001");
    StartLink(SharedContainerDir());
    ASSERT_TRUE(OpenForFlash());
    // The first image takes 12 writes of ten pages; the third write fails.
    d.FailCalls("FT_Write", {.skip = 2, .count = -1});

    EXPECT_FALSE(WriteAllROMs(*usb, 0, true, 7, messages));
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Programming YRA10001 ROM 1 of 8", ""}));
    EXPECT_TRUE(AllErased(Flash(), ROM_SET_7[1].flash_address, Flash().size()));
    d.ClearFaults();
    EXPECT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
}

TEST_F(RomProgramTest, UnknownSetsAndNoUnitOpenNothing) {
    AddErasedUnit("YRA10001");
    StartLink(scratch.Dir());  // a container would be missing: any attempt to open it would say so
    bench.At(0).ResetStats();
    for (uint8_t rom_num : {0, 1, 6, 9, 255}) {
        EXPECT_FALSE(WriteAllROMs(*usb, 0, true, rom_num, messages)) << int(rom_num);
    }
    usb->Units().NumDevices = 0;
    EXPECT_FALSE(YraRomProgram(*usb, 0, 7, messages));
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_TRUE(status.texts.empty());
    EXPECT_EQ(bench.At(0).Stats().opens, 0u);
}

TEST_F(RomProgramTest, PanelBodyWritesTheOpenUnit) {
    AddErasedUnit("YRA10001");
    StartLink(SharedContainerDir());
    ASSERT_TRUE(OpenForFlash());
    EXPECT_TRUE(YraRomProgram(*usb, 0, 7, messages));
    EXPECT_TRUE(HoldsAt(Flash(), ROM_SET_7[7].flash_address, BuildSyntheticRomImage(7, 7)));
    EXPECT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
}

TEST(RomContainerPathTest, FollowsTheLinksImageSource) {
    VirtualClock clock;
    RecordingStatus status;
    emu::Bench bench{clock};
    TUSB usb(status, clock, emu::InProcessLibrary(bench));
    usb.Images = std::make_shared<ContainerImages>("/some/where");
    EXPECT_EQ(RomContainerPath(usb), "/some/where/QDX.DAT");
    usb.Images = std::make_shared<ContainerImages>();
    EXPECT_EQ(RomContainerPath(usb), platform::ProgramDirectory() + "QDX.DAT");
    usb.Images.reset();
    EXPECT_EQ(RomContainerPath(usb), platform::ProgramDirectory() + "QDX.DAT") << "no image source";
}

}  // namespace
}  // namespace testing_support
}  // namespace vantrel
