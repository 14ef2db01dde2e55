// Figures of the emulated USB path (not hardware figures): where the time of a USB transfer goes (one
// control transfer, one transfer in that ends at the chip's latency timer, a short pin exchange as a
// register read makes); pin bytes a second through libftdi1, libusb and usbdevfs to an emulated chip,
// with and without a unit behind it; the time from loading the driver library to the first register
// block read of a unit; and the time from starting the program itself (a copy of it beside our driver
// library, offscreen, as a child process that sees the emulated chips) to its first register block
// read of the unit.
//   LD_PRELOAD=libumockdev-preload.so.0 build/tests/usb/usb_measure
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "emulated_chip.h"
#include "link/d2xx_binding.h"
#include "link/link_status.h"
#include "link/tusb.h"
#include "program_child.h"

using namespace vantrel;
using namespace vantrel::usbtest;

namespace {

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

Identity UnitIdentity(const char* serial, const char* description) {
    Identity id;
    id.serial = serial;
    id.description = description;
    return id;
}

// Mean time of `op` over about half a second.
template <typename Op>
double MeanSeconds(Op op) {
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    do {
        op();
        ++n;
    } while (Since(start) < 0.5);
    return Since(start) / n;
}

// Plugs a chip (with the bench unit `unit` on its pins, when named) and opens it through our driver
// library with the link's transfer settings; nullptr, said on the output, when it does not open.
FT_HANDLE PlugAndOpen(UsbBus& bus, d2xx::Binding& drv, const char* what, ChipKind kind, const char* serial,
                      const char* unit = "") {
    bus.Plug(kind,
             kind == ChipKind::FT245R ? Ft245rImage(UnitIdentity(serial, "UNIT"))
                                      : Ft240xImage(UnitIdentity(serial, "UNIT")),
             unit);
    drv.Attach(d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY));
    DWORD count = 0;
    FT_HANDLE h = nullptr;
    if (drv.FT_CreateDeviceInfoList(&count) != FT_OK ||
        drv.FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &h) != FT_OK) {
        std::printf("%s: the chip does not open\n", what);
        return nullptr;
    }
    drv.FT_SetUSBParameters(h, 65535, 65535);
    drv.FT_SetLatencyTimer(h, 1);
    return h;
}

void RoundTrips(const char* what, ChipKind kind, const char* serial) {
    UsbBus bus;
    d2xx::Binding drv;
    FT_HANDLE h = PlugAndOpen(bus, drv, what, kind, serial);
    if (!h) return;
    const double control = MeanSeconds([&] { drv.FT_SetLatencyTimer(h, 1); });
    // Outside bit-bang mode a status query fetches once: a transfer in that ends when the timer runs out.
    const double timer = MeanSeconds([&] {
        DWORD rx, tx, events;
        drv.FT_GetStatus(h, &rx, &tx, &events);
    });
    drv.FT_SetBitMode(h, 0x00, 4);
    uint8_t out[20], in[20];
    std::memset(out, 0xFF, sizeof out);
    const double exchange = MeanSeconds([&] {
        DWORD n = 0;
        drv.FT_Write(h, out, sizeof out, &n);
        drv.FT_Read(h, in, sizeof in, &n);
    });
    std::printf(
        "%-40s %5.0f us a control transfer, %5.0f us a transfer in at the 1 ms timer, %5.0f us a 20-byte "
        "exchange\n",
        what, control * 1e6, timer * 1e6, exchange * 1e6);
    drv.FT_Close(h);
}

void PinRate(const char* what, ChipKind kind, const char* serial, const char* unit) {
    UsbBus bus;
    d2xx::Binding drv;
    FT_HANDLE h = PlugAndOpen(bus, drv, what, kind, serial, unit);
    if (!h) return;
    drv.FT_SetBitMode(h, 0x00, 4);
    std::vector<uint8_t> out(1 << 16, 0xFF), in(out.size());
    const auto start = std::chrono::steady_clock::now();
    uint64_t moved = 0;
    while (Since(start) < 2.0) {
        DWORD n = 0;
        if (drv.FT_Write(h, out.data(), static_cast<DWORD>(out.size()), &n) != FT_OK) break;
        drv.FT_Read(h, in.data(), n, &n);
        moved += n;
    }
    std::printf("%-40s %10.0f pin bytes/s\n", what, moved / Since(start));
    drv.FT_Close(h);
}

void FirstRead(const char* what, ChipKind kind, const char* serial) {
    UsbBus bus;
    bus.Plug(kind, kind == ChipKind::FT245R ? Ft245rImage(UnitIdentity(serial, "UNIT")) : Ft240xImage(UnitIdentity(serial, "UNIT")),
             serial);
    SystemClock clock;
    RecordingStatus status;
    const auto start = std::chrono::steady_clock::now();
    TUSB usb(status, clock, d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY));
    ScanResult scan;
    usb.USB_Find_Devices(false, scan);
    usb.Units().NumDevices = scan.count;
    usb.Units().DevInfo = scan.units;
    const double scanned = Since(start);
    uint8_t block[512];
    const bool ok = usb.Units().NumDevices == 1 && usb.FPGA_READ_BYTES(0, block, 0, 512, true) == READ_DONE;
    std::printf("%-40s %7.1f ms to the listing, %7.1f ms to the first register block%s\n", what, scanned * 1e3,
                Since(start) * 1e3, ok ? "" : " (FAILED)");
}

// Pin bytes the link moves from opening a unit to the end of its first register block read.
uint64_t FirstReadPinBytes(ChipKind kind, const char* serial) {
    UsbBus bus;
    EmulatedChip& chip = bus.Plug(
        kind, kind == ChipKind::FT245R ? Ft245rImage(UnitIdentity(serial, "UNIT")) : Ft240xImage(UnitIdentity(serial, "UNIT")),
        serial);
    SystemClock clock;
    RecordingStatus status;
    TUSB usb(status, clock, d2xx::OpenSharedLibrary(VANTREL_FTDI_LIBRARY));
    ScanResult scan;
    usb.USB_Find_Devices(false, scan);
    usb.Units().NumDevices = scan.count;
    usb.Units().DevInfo = scan.units;
    uint8_t block[512];
    usb.FPGA_READ_BYTES(0, block, 0, 512, true);
    return chip.PinBytes();
}

void ProgramStart(const char* what, ChipKind kind, const char* serial) {
    const uint64_t first_read = FirstReadPinBytes(kind, serial);
    UsbBus bus;  // its testbed sets UMOCKDEV_DIR, which the program inherits with the preload
    EmulatedChip& chip = bus.Plug(
        kind, kind == ChipKind::FT245R ? Ft245rImage(UnitIdentity(serial, "UNIT")) : Ft240xImage(UnitIdentity(serial, "UNIT")),
        serial);
    const auto start = std::chrono::steady_clock::now();
    ProgramChild program(VANTREL_PROGRAM, VANTREL_FTDI_LIBRARY);
    if (!program.Started()) {
        std::printf("%s: the program does not start\n", what);
        return;
    }
    while (chip.PinBytes() < first_read && Since(start) < 60) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (chip.PinBytes() < first_read)
        std::printf("%-40s no register block read within 60 s\n", what);
    else
        std::printf("%-40s %7.0f ms from program start to its first register block\n", what, Since(start) * 1e3);
}

}  // namespace

int main() {
    RoundTrips("FT245R, bare chip", ChipKind::FT245R, "ZZZ00001");
    RoundTrips("FT240X, bare chip", ChipKind::FT240X, "ZZZ00002");
    PinRate("FT245R, bare chip (USB path only)", ChipKind::FT245R, "ZZZ00001", "");
    PinRate("FT240X, bare chip (USB path only)", ChipKind::FT240X, "ZZZ00002", "");
    PinRate("FT245R with a ZNA unit (1 MB/s pins)", ChipKind::FT245R, "ZNA10017", "ZNA10017");
    PinRate("FT240X with a YRB unit (1 MB/s pins)", ChipKind::FT240X, "YRB00042", "YRB00042");
    FirstRead("FT245R, ZNA unit", ChipKind::FT245R, "ZNA10017");
    FirstRead("FT240X, YRB unit", ChipKind::FT240X, "YRB00042");
    ProgramStart("FT245R, ZNA unit, the program", ChipKind::FT245R, "ZNA10017");
    ProgramStart("FT240X, YRB unit, the program", ChipKind::FT240X, "YRB00042");
}
