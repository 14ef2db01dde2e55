// Programming a unit from its build-output files instead of the container, on the in-process bench with
// the window's message boxes: images that hold no data, or that reach past the unit's flash, are refused
// before anything on the unit is erased.
#include <fstream>

#include "app/unit_update.h"
#include "commands_test_base.h"

namespace vantrel::testing_support {
namespace {

enum class Target { Fpga, Mcu };

struct FileImageCase {
    const char* what;
    const char* serial;
    Target target;
    std::string hex;     // the build output's contents
    bool refusedWithBox;  // "File <path> holds no image data!"
};

TEST_F(CommandsTest, BuildOutputWithoutDataOrBeyondTheFlashIsRefusedBeforeErasing) {
    const FileImageCase cases[] = {
        {"HEX with only its end record", "KJB20001", Target::Fpga, ":00000001FF\r\n", true},
        {"text that is not Intel HEX", "KJB20001", Target::Fpga, "build failed\r\nsee log\r\n", true},
        // An empty data record at 16 MiB on a unit with a 1 MiB flash: once the image size, now a record
        // past the buffer like any other (the reader fails silently).
        {"empty record past the 1 MiB flash", "KJB20001", Target::Fpga,
         ":020000040100F9\r\n:00000000FF\r\n:00000001FF\r\n", false},
        {"MCU HEX with only its end record", "UKA10001", Target::Mcu, ":00000001FF\r\n", true},
    };
    for (const FileImageCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& d = Unit(c.serial);
        Start(false);
        const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(std::string(c.serial, 3)));
        const std::string relative = c.target == Target::Fpga ? fw.image_path : fw.avr_path;
        const std::string path = scratch.Dir() + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << c.hex;
        const std::vector<uint8_t> flashBefore = FlashOf(d).Memory();
        const std::vector<uint8_t> mcuBefore = d.Parts().mcu ? d.Parts().mcu->Flash() : std::vector<uint8_t>{};
        FlashOf(d).ClearLog();

        // Taken as every command takes the link.
        TUSB& usb = *form->usb;
        UnitSession& session = *form->session;
        session.Busy().Enter(Activity::Holding);
        session.BUS_ACCESS();
        const uint8_t result = c.target == Target::Fpga ? ProgramFpgaImage(usb, 0, true, true, true, false)
                                                        : ProgramMcuImage(usb, 0, true);
        session.BUS_ACCESS_DONE();
        session.Busy().Leave(Activity::Holding);

        EXPECT_EQ(result, TUSB::PROGRAM_FAILED);
        if (c.refusedWithBox) {
            EXPECT_EQ(Shown(), QStringList{QString::fromStdString("File " + path + " holds no image data!")});
            for (const auto& box : dialogs.shown) {
                EXPECT_EQ(box.kind, DialogKind::Error);
                EXPECT_EQ(box.buttons, std::vector<Button>{Button::Ok});
            }
        } else {
            EXPECT_TRUE(dialogs.shown.empty()) << Shown().join(" | ").toStdString();
        }
        EXPECT_FALSE(Executed(d, 0xC7)) << "chip erase";
        EXPECT_FALSE(Executed(d, 0x02)) << "page program";
        EXPECT_EQ(FlashOf(d).Memory(), flashBefore);
        if (d.Parts().mcu) {
            EXPECT_EQ(d.Parts().mcu->ChipErases(), 0u);
            EXPECT_EQ(d.Parts().mcu->PageWrites(), 0u);
            EXPECT_EQ(d.Parts().mcu->Flash(), mcuBefore);
        }
        ExpectReleased();
    }
}

TEST_F(CommandsTest, BuildOutputWithDataIsProgrammed) {
    // The same way in with a real (if tiny) image: the refusals above are not the file going unread.
    emu::Device& kjb = Unit("KJB20001");
    Start(false);
    const std::string path = scratch.Dir() + FirmwareOfRow(*FindDeviceCode("KJB")).image_path;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << ":0400000001020408EB\r\n:00000001FF\r\n";
    FlashOf(kjb).ClearLog();

    TUSB& usb = *form->usb;
    UnitSession& session = *form->session;
    session.Busy().Enter(Activity::Holding);
    session.BUS_ACCESS();
    EXPECT_EQ(ProgramFpgaImage(usb, 0, true, true, true, false), TUSB::PROGRAM_DONE);
    EXPECT_TRUE(usb.USB_FLASH_PROGRAM_FINISH());
    session.BUS_ACCESS_DONE();
    session.Busy().Leave(Activity::Holding);

    EXPECT_TRUE(dialogs.shown.empty()) << Shown().join(" | ").toStdString();
    EXPECT_TRUE(Programmed(kjb));
    // The KJB image is stored bit-reversed; the rest of the flash is erased.
    EXPECT_TRUE(HoldsAt(FlashOf(kjb).Memory(), 0, {0x80, 0x40, 0x20, 0x10, 0xFF, 0xFF}));
    ExpectReleased();
}

}  // namespace
}  // namespace vantrel::testing_support
