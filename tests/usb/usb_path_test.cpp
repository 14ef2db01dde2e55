// Units behind emulated bridge chips at the kernel's USB interface: the device link on our driver
// library (libftdi1, libusb, usbdevfs), as the program drives a unit on the desk. Each case runs for
// an FT245R unit (ZNA) and an FT240X unit (YRB).
#include <ftdi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulated_chip.h"
#include "link/d2xx_binding.h"
#include "link/link_status.h"
#include "link/tusb.h"
#include "program_child.h"

namespace vantrel::usbtest {
namespace {

struct Unit {
    const char* name;
    ChipKind kind;
    const char* serial;
    const char* description;
    const char* fresh_serial;
};

const Unit kUnits[] = {
    {"FT245R", ChipKind::FT245R, "ZNA10017", "RV-TWINE", "A10KZP3Q"},
    {"FT240X", ChipKind::FT240X, "YRB00042", "RV-QUAD4K", "DN04ZQ7A"},
};

void PrintTo(const Unit& u, std::ostream* os) { *os << u.name; }

std::vector<uint8_t> UnitImage(const Unit& u) {
    Identity id;
    id.description = u.description;
    id.serial = u.serial;
    return u.kind == ChipKind::FT245R ? Ft245rImage(id) : Ft240xImage(id);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class UsbPath : public ::testing::TestWithParam<Unit> {
  protected:
    UsbBus bus;
    SystemClock clock;
    RecordingStatus status;

    std::unique_ptr<TUSB> Link() {
        return std::make_unique<TUSB>(status, clock, d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY));
    }
    // Scans and takes the scan's list as the window does.
    void Scan(TUSB& usb) {
        ScanResult scan;
        ASSERT_TRUE(usb.USB_Find_Devices(false, scan));
        usb.Units().NumDevices = scan.count;
        usb.Units().DevInfo = scan.units;
    }
};

// Listing, the custom name, a setting written and read back, and the register block, all through the
// USB stack; the EEPROM write leaves the link's latency timer in place.
TEST_P(UsbPath, TheLinkListsReadsAndWritesAUnit) {
    const Unit& u = GetParam();
    EmulatedChip& chip = bus.Plug(u.kind, UnitImage(u), u.serial);
    auto usb = Link();
    Scan(*usb);
    ASSERT_EQ(usb->Units().NumDevices, 1u);
    EXPECT_STREQ(usb->Units().DevInfo[0].Serial, u.serial);
    EXPECT_STREQ(usb->Units().DevInfo[0].CustomName, "");

    uint8_t block[512] = {};
    ASSERT_EQ(usb->FPGA_READ_BYTES(0, block, 0, 512, true), READ_DONE);
    EXPECT_EQ(block[0], 'G');
    EXPECT_EQ(block[1], 'W');
    EXPECT_EQ(chip.LatencyMs(), 1);  // the link's opening sequence

    // A setting: written through the register bus, read back, and held by the unit itself.
    const uint8_t setting = 0x5C;
    ASSERT_TRUE(usb->FPGA_WRITE_BYTES(0, &setting, 41, 1));
    uint8_t back = 0;
    ASSERT_EQ(usb->FPGA_READ_BYTES(0, &back, 41, 1, true), READ_DONE);
    EXPECT_EQ(back, setting);
    chip.Inspect([&](emu::Device& unit) { EXPECT_EQ(unit.Register(41), setting); });

    ASSERT_TRUE(usb->USB_Write_CustomName(u.serial, "Studio A"));
    char name[32] = {};
    ASSERT_TRUE(usb->USB_Read_CustomName(u.serial, name));
    EXPECT_STREQ(name, "Studio A");
    EXPECT_TRUE(ImageChecksumValid(u.kind, chip.Eeprom()));
    EXPECT_EQ(IdentityOf(u.kind, chip.Eeprom()).serial, u.serial);
}

// After an EEPROM write on an open handle, pin bytes move as fast as before it: the latency timer is
// back at the link's 1 ms instead of the write's 119 ms.
TEST_P(UsbPath, PinBytesMoveAtFullSpeedAfterAnEepromWrite) {
    const Unit& u = GetParam();
    EmulatedChip& chip = bus.Plug(u.kind, UnitImage(u), u.serial);
    d2xx::Binding drv;
    drv.Attach(d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY));
    DWORD count = 0;
    ASSERT_EQ(drv.FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 1u);
    FT_HANDLE h = nullptr;
    ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>(u.serial), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    ASSERT_EQ(drv.FT_SetLatencyTimer(h, 1), FT_OK);
    ASSERT_EQ(drv.FT_SetBitMode(h, 0x00, 4), FT_OK);
    // Short exchanges, as register reads are: each ends with a part packet the chip sends when its
    // latency timer runs out.
    auto exchanges = [&] {
        auto start = std::chrono::steady_clock::now();
        uint8_t out[20], in[20];
        std::memset(out, 0xFF, sizeof out);
        for (int i = 0; i < 20; ++i) {
            DWORD n = 0;
            EXPECT_EQ(drv.FT_Write(h, out, sizeof out, &n), FT_OK);
            EXPECT_EQ(drv.FT_Read(h, in, sizeof in, &n), FT_OK);
            EXPECT_EQ(n, sizeof in);
        }
        return Seconds(start);
    };
    const double before = exchanges();
    uint8_t name[17] = "Desk 2";
    ASSERT_EQ(drv.FT_EE_UAWrite(h, name, sizeof name), FT_OK);
    EXPECT_EQ(chip.LatencyMs(), 1);
    const double after = exchanges();
    std::printf("20 short exchanges: %.1f ms before the EEPROM write, %.1f ms after\n", before * 1e3, after * 1e3);
    EXPECT_LT(after, 20 * 0.119 / 2);  // at 119 ms a packet, 20 exchanges take at least 2.4 s
    drv.FT_Close(h);
}

// The factory configuration numbers a fresh chip: it comes back at a new address under its new
// identity, and the unit answers under it.
TEST_P(UsbPath, AFreshChipIsNumberedAndComesBackUnderItsNewSerial) {
    const Unit& u = GetParam();
    EmulatedChip& chip = bus.Plug(u.kind, FreshImage(u.kind, u.fresh_serial), u.serial);
    const int old_address = chip.Address();
    auto usb = Link();
    bool written = false;
    ASSERT_TRUE(usb->USB_Program_EEPROM(u.fresh_serial, 0x2E9B, 0x6000, u.description, u.serial, true, &written))
        << (status.errors.empty() ? "" : status.errors.back());
    EXPECT_TRUE(written);
    EXPECT_NE(std::find(status.texts.begin(), status.texts.end(), u.name), status.texts.end());
    const Identity now = chip.Enumerated();
    EXPECT_EQ(now.serial, u.serial);
    EXPECT_EQ(now.description, u.description);
    EXPECT_EQ(now.manufacturer, "KALVORINE DESIGN");
    EXPECT_EQ(now.vendor, 0x2E9B);
    EXPECT_EQ(now.product, 0x6000);
    EXPECT_NE(chip.Address(), old_address);
    EXPECT_TRUE(ImageChecksumValid(u.kind, chip.Eeprom()));

    Scan(*usb);
    ASSERT_EQ(usb->Units().NumDevices, 1u);
    EXPECT_STREQ(usb->Units().DevInfo[0].Serial, u.serial);
    EXPECT_STREQ(usb->Units().DevInfo[0].CustomName, "");
    uint8_t block[2] = {};
    EXPECT_EQ(usb->FPGA_READ_BYTES(0, block, 0, 2, true), READ_DONE);
}

// libftdi1's own EEPROM decoder reads back what our driver library wrote from the published layouts
// (and the emulated chip's images are built independently of both): the two check each other.
TEST_P(UsbPath, LibftdiDecodesTheIdentityWritten) {
    const Unit& u = GetParam();
    EmulatedChip& chip = bus.Plug(u.kind, FreshImage(u.kind, u.fresh_serial), u.serial);
    auto usb = Link();
    ASSERT_TRUE(usb->USB_Program_EEPROM(u.fresh_serial, 0x2E9B, 0x6000, u.description, u.serial, false));
    usb.reset();

    ftdi_context* ftdi = ftdi_new();
    ASSERT_NE(ftdi, nullptr);
    ASSERT_EQ(ftdi_usb_open_bus_addr(ftdi, 1, static_cast<uint8_t>(chip.Address())), 0) << ftdi_get_error_string(ftdi);
    ASSERT_EQ(ftdi_read_eeprom(ftdi), 0) << ftdi_get_error_string(ftdi);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi, 0), 0) << ftdi_get_error_string(ftdi);
    auto value = [&](ftdi_eeprom_value which) {
        int v = -1;
        EXPECT_EQ(ftdi_get_eeprom_value(ftdi, which, &v), 0) << which;
        return v;
    };
    EXPECT_EQ(value(VENDOR_ID), 0x2E9B);
    EXPECT_EQ(value(PRODUCT_ID), 0x6000);
    EXPECT_EQ(value(SELF_POWERED), 1);
    EXPECT_EQ(value(MAX_POWER), 0);
    EXPECT_EQ(value(USE_SERIAL), 1);
    if (u.kind == ChipKind::FT240X) {
        // libftdi decodes the first four CBUS pins of the FT-X series only; CBUS5 is read raw.
        unsigned char raw[256] = {};
        ASSERT_EQ(ftdi_get_eeprom_buf(ftdi, raw, sizeof raw), 0);
        EXPECT_EQ(raw[0x1F], 17);  // VBUS sense
        EXPECT_EQ(value(CBUS_FUNCTION_0), 0);
        EXPECT_EQ(value(GROUP0_DRIVE), 1);  // 8 mA
        EXPECT_EQ(value(GROUP1_DRIVE), 1);
    }
    char manufacturer[64] = {}, product[64] = {}, serial[64] = {};
    ASSERT_EQ(ftdi_eeprom_get_strings(ftdi, manufacturer, 64, product, 64, serial, 64), 0);
    EXPECT_STREQ(manufacturer, "KALVORINE DESIGN");
    EXPECT_STREQ(product, u.description);
    EXPECT_STREQ(serial, u.serial);
    ftdi_usb_close(ftdi);
    ftdi_free(ftdi);
}

// FT_EE_UASize answers the user area the chip's layout gives (UserAreaOf), and FT_EE_UARead and
// FT_EE_UAWrite hold to it: a full area lands where the layout places it, leaves the identity and the
// checksum right and reads back whole; one byte more is refused. On the FT245R the strings decide the
// size, so a longer description leaves less; an image that does not check, or a chip that is gone, has
// no size to tell.
TEST_P(UsbPath, TheUserAreaSizeIsTheLayoutsAndBoundsReadAndWrite) {
    const Unit& u = GetParam();
    auto library = d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY);
    auto user_area_size = reinterpret_cast<FT_STATUS (*)(FT_HANDLE, DWORD*)>(library->Find("FT_EE_UASize"));
    ASSERT_NE(user_area_size, nullptr);
    d2xx::Binding drv;
    drv.Attach(library);
    struct Case {
        const char* serial;
        const char* description;
        size_t size;  // by the chip maker's rule, counted here by hand
    };
    // FT245R: (48 - (16 + 8 + 8)) * 2 and (48 - (16 + 20 + 8)) * 2; FT-X: 0x24 to 0x7F.
    const Case cases[] = {{"ZNA20001", "RV-TWINE", u.kind == ChipKind::FT245R ? 32u : 92u},
                          {"ZNA20002", "RV-TWINE STUDIO DESK", u.kind == ChipKind::FT245R ? 8u : 92u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Identity id;
        id.serial = c.serial;
        id.description = c.description;
        EmulatedChip& chip = bus.Plug(u.kind, u.kind == ChipKind::FT245R ? Ft245rImage(id) : Ft240xImage(id));
        const std::optional<UserAreaPlace> place = UserAreaOf(u.kind, chip.Eeprom());
        ASSERT_TRUE(place);
        ASSERT_EQ(place->size, c.size);
        FT_HANDLE h = nullptr;
        ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>(c.serial), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
        DWORD size = 0;
        ASSERT_EQ(user_area_size(h, &size), FT_OK);
        EXPECT_EQ(size, c.size);

        std::vector<uint8_t> data(size + 1);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
        const std::vector<uint8_t> before = chip.Eeprom();
        EXPECT_EQ(drv.FT_EE_UAWrite(h, data.data(), size + 1), FT_INVALID_PARAMETER);
        EXPECT_EQ(chip.Eeprom(), before);
        ASSERT_EQ(drv.FT_EE_UAWrite(h, data.data(), size), FT_OK);
        const std::vector<uint8_t> after = chip.Eeprom();
        EXPECT_TRUE(
            std::equal(data.begin(), data.begin() + size, after.begin() + static_cast<long>(place->offset)));
        EXPECT_TRUE(ImageChecksumValid(u.kind, after));
        EXPECT_EQ(IdentityOf(u.kind, after).serial, c.serial);
        EXPECT_EQ(IdentityOf(u.kind, after).description, c.description);

        std::vector<uint8_t> back(size + 8, 0);
        DWORD got = 0;
        ASSERT_EQ(drv.FT_EE_UARead(h, back.data(), static_cast<DWORD>(back.size()), &got), FT_OK);
        ASSERT_EQ(got, size);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + size, back.begin()));
        drv.FT_Close(h);
        chip.Unplug();
    }

    // An image whose checksum is wrong, and then the same chip gone.
    Identity id;
    id.serial = "ZNA20003";
    id.description = "RV-TWINE";
    std::vector<uint8_t> image = u.kind == ChipKind::FT245R ? Ft245rImage(id) : Ft240xImage(id);
    image[0x09] ^= 0x01;  // maximum power, inside the checksum
    EmulatedChip& chip = bus.Plug(u.kind, image);
    FT_HANDLE h = nullptr;
    ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>(id.serial.c_str()), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    DWORD size = 77;
    EXPECT_EQ(user_area_size(h, &size), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(size, 0u);
    chip.Unplug();
    EXPECT_EQ(user_area_size(h, &size), FT_IO_ERROR);
    drv.FT_Close(h);
}

// A chip another process holds is refused; an unplugged chip's user area is an I/O error; a unit
// unplugged in the middle of pin traffic fails that write, and is found again once plugged back.
TEST_P(UsbPath, HeldUnpluggedAndReplugged) {
    const Unit& u = GetParam();
    EmulatedChip& chip = bus.Plug(u.kind, UnitImage(u), u.serial);
    d2xx::Binding drv;
    drv.Attach(d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY));
    FT_HANDLE h = nullptr;
    chip.SetHeldElsewhere(true);
    EXPECT_EQ(drv.FT_OpenEx(const_cast<char*>(u.serial), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_DEVICE_NOT_OPENED);
    chip.SetHeldElsewhere(false);
    ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>(u.description), FT_OPEN_BY_DESCRIPTION, &h), FT_OK);

    ASSERT_EQ(drv.FT_SetBitMode(h, 0x00, 4), FT_OK);
    chip.UnplugAfterPinBytes(300);
    std::vector<uint8_t> out(4096, 0xFF);
    DWORD n = 0;
    EXPECT_EQ(drv.FT_Write(h, out.data(), static_cast<DWORD>(out.size()), &n), FT_IO_ERROR);
    EXPECT_FALSE(chip.Present());
    uint8_t name[17];
    DWORD got = 0;
    EXPECT_EQ(drv.FT_EE_UARead(h, name, sizeof name, &got), FT_IO_ERROR);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);

    DWORD count = 5;
    ASSERT_EQ(drv.FT_CreateDeviceInfoList(&count), FT_OK);
    EXPECT_EQ(count, 0u);
    chip.Replug();
    ASSERT_EQ(drv.FT_CreateDeviceInfoList(&count), FT_OK);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>(u.serial), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    EXPECT_EQ(drv.FT_EE_UARead(h, name, sizeof name, &got), FT_OK);
    drv.FT_Close(h);
}

// The program itself, started beside our driver library, finds the unit and reads it: the pin traffic
// of its opening sequence and first register block reaches the unit behind the chip.
TEST_P(UsbPath, TheProgramItselfReadsTheUnit) {
    const Unit& u = GetParam();
    uint64_t first_read = 0;
    {
        EmulatedChip& chip = bus.Plug(u.kind, UnitImage(u), u.serial);
        auto usb = Link();
        Scan(*usb);
        uint8_t block[512];
        ASSERT_EQ(usb->FPGA_READ_BYTES(0, block, 0, 512, true), READ_DONE);
        first_read = chip.PinBytes();
        chip.Unplug();
    }
    EmulatedChip& chip = bus.Plug(u.kind, UnitImage(u), u.serial);
    ProgramChild program(VANTREL_PROGRAM, VANTREL_FTDI_LIBRARY);
    ASSERT_TRUE(program.Started());
    const auto start = std::chrono::steady_clock::now();
    while (chip.PinBytes() < first_read && Seconds(start) < 60 && program.Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(chip.PinBytes(), first_read) << "the program read nothing in " << Seconds(start) << " s";
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(chip.LatencyMs(), 1);
}

INSTANTIATE_TEST_SUITE_P(Chips, UsbPath, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<Unit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::usbtest
