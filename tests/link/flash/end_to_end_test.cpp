// A unit with old firmware brought up to date from the container, end to end on the bench: the FPGA
// boots from what the link wrote into its flash and reports the catalogue's version.
#include <gtest/gtest.h>

#include "app/unit_update.h"

#include "flash_fixture.h"

namespace vantrel {
namespace {

class EndToEndTest : public FlashTest {};

TEST_F(EndToEndTest, OldUnitIsUpdatedFromTheContainerAndBootsTheNewVersion) {
    emu::DeviceConfig config;
    config.serial = "KJB20001";
    config.firmware = emu::FirmwareVersion{1, 0};
    emu::Device& d = bench.AddDevice(config);
    d.SetPinBytesPerSecond(kPinRate);
    boards["KJB20001"] = emu::AttachBoardParts(d);
    StartLink();
    UseFirmwareIn(SharedContainer::Dir(), &messages);
    const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode("KJB"));

    uint16_t major = 0, minor = 0;
    uint32_t unit = 0;
    EXPECT_EQ(usb->FPGA_FIND_VERSION(0, major, minor, unit), VERSION_DIFFERS);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);

    status.ResetGaps();
    ASSERT_EQ(ProgramFpgaImage(*usb, 0, false, true, true, true), TUSB::PROGRAM_DONE);
    ASSERT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
    EXPECT_TRUE(usb->FPGA_LOAD_WAIT(0));
    // The link lets the window run often enough to stay responsive throughout (checked without the
    // sanitizers, which slow the emulated board down many times).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(status.longest_gap).count(), 100);
#endif

    EXPECT_EQ(usb->FPGA_FIND_VERSION(0, major, minor, unit), VERSION_LATEST);
    EXPECT_EQ(major, fw.fw_major);
    EXPECT_EQ(minor, fw.fw_minor);

    // The flash holds the container's bytes at the image's position, and so does its saved state.
    std::ifstream qdx(SharedContainer::Dir() + "QDX.DAT", std::ios::binary);
    std::vector<uint8_t> image(fw.fpga_size);
    qdx.seekg(fw.fpga_pos);
    qdx.read(reinterpret_cast<char*>(image.data()), image.size());
    const auto& m = FlashOf("KJB20001").Memory();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), m.begin()));
    EXPECT_TRUE(std::all_of(m.begin() + image.size(), m.end(), [](uint8_t b) { return b == 0xFF; }));
    d.SaveState(scratch.Path() / "state");
    std::ifstream saved(scratch.Path() / "state" / "flash.bin", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_EQ(file, m);
}

}  // namespace
}  // namespace vantrel
