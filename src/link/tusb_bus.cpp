// Device link: bit-bang primitives and the FPGA register bus.
//
// The bridge runs in synchronous bit-bang mode: every byte written drives the output pins and queues one
// sample of all eight pins. A transfer opens the unit by serial, stages its frame in `buffer`, sends it
// with one write, collects the samples and closes the unit again.
#include <cstring>

#include "link/pins.h"
#include "link/staging.h"
#include "link/tusb.h"

namespace vantrel {

namespace {

constexpr uint32_t kBusBaud = 3000000;
constexpr uint32_t kMaxPolls = 5000;
constexpr uint32_t kPollMs = 5;

// Direction masks and preset levels of the two buses.
constexpr uint8_t kTwoWireMask = pins::two_wire::kMask, kTwoWirePreset = pins::two_wire::kPreset;
constexpr uint8_t kFourLineMask = pins::four_line::kMask, kFourLinePreset = pins::four_line::kPreset;
// Masks with the data lines released to the device (only the clock and select driven).
constexpr uint8_t kTwoWireDataReleased = pins::two_wire::kDataReleased;
constexpr uint8_t kFourLineDataReleased = pins::four_line::kDataReleased;
// The FPGA reset holds the FPGA as the flash operations do.
constexpr uint8_t kResetMaskFourLine = pins::flash::kHoldMaskQpi, kResetPresetFourLine = pins::flash::kPresetQpi;
constexpr uint8_t kResetMaskTwoWire = pins::flash::kHoldMaskSpi, kResetPresetTwoWire = pins::flash::kPresetSpi;
constexpr uint8_t kHoldFpgaInReset = pins::flash::kParkSpi;  // D5 low, select high

bool HasSignature(const uint8_t* block) { return block[0] == 'G' && block[1] == 'W'; }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Primitives

bool TUSB::USB_OPEN_BITBANG(uint32_t index, uint8_t mask, uint32_t baud, uint8_t preset) {
    DeviceVersion = static_cast<uint8_t>(DevInfo[index].Version);
    QPI_PRESENT = DevInfo[index].QPI_PRESENT;
    return OpenBitbangCommon(DevInfo[index].Serial, mask, baud, preset);
}

bool TUSB::USB_OPEN_BITBANG_SERIAL(const char* serial, uint8_t mask, uint32_t baud, uint8_t preset) {
    return OpenBitbangCommon(serial, mask, baud, preset);
}

bool TUSB::OpenBitbangCommon(const char* serial, uint8_t mask, uint32_t baud, uint8_t preset) {
    char text[10] = {};
    std::memcpy(text, serial, strnlen(serial, 9));
    ftHandle = nullptr;
    if (lib_.FT_OpenEx(text, FT_OPEN_BY_SERIAL_NUMBER, &ftHandle) != FT_OK) {
        ftHandle = nullptr;
        return false;
    }
    if (lib_.FT_ResetDevice(ftHandle) != FT_OK) return USB_CYCLE_CLOSE(), false;
    Sleep(50);
    if (lib_.FT_SetBaudRate(ftHandle, baud) != FT_OK) return USB_CYCLE_CLOSE(), false;
    lib_.FT_SetUSBParameters(ftHandle, 65535, 65535);
    lib_.FT_SetChars(ftHandle, 0, 0, 0, 0);
    lib_.FT_SetTimeouts(ftHandle, 0, 5000);
    lib_.FT_SetLatencyTimer(ftHandle, 1);
    lib_.FT_SetFlowControl(ftHandle, FT_FLOW_RTS_CTS, 0, 0);
    lib_.FT_SetBitMode(ftHandle, 0, FT_BITMODE_RESET);
    if (lib_.FT_SetBitMode(ftHandle, 0x00, FT_BITMODE_SYNC_BITBANG) != FT_OK || !USB_DRAIN() ||
        !PINS_WRITE(preset) || lib_.FT_SetBitMode(ftHandle, mask, FT_BITMODE_SYNC_BITBANG) != FT_OK)
        return USB_CYCLE_CLOSE(), false;
    return true;
}

bool TUSB::USB_CLOSE() {
    bool modeOk = lib_.FT_SetBitMode(ftHandle, 0, FT_BITMODE_RESET) == FT_OK;
    bool closeOk = lib_.FT_Close(ftHandle) == FT_OK;
    ftHandle = nullptr;
    return modeOk && closeOk;
}

bool TUSB::USB_CYCLE_CLOSE() {
    lib_.FT_CyclePort(ftHandle);
    return USB_CLOSE();
}

bool TUSB::ReleasePinsAndClose(uint8_t preset, uint32_t settle_ms) {
    if (!SetMask(pins::kNone) || !PINS_WRITE(preset)) return USB_CYCLE_CLOSE(), false;
    if (settle_ms) Sleep(settle_ms);
    USB_CLOSE();
    return true;
}

bool TUSB::USB_DRAIN() {
    buffer_pos = 0;
    DWORD rx = 0, tx = 0, ev = 0;
    if (lib_.FT_GetStatus(ftHandle, &rx, &tx, &ev) != FT_OK) return false;
    if (rx == 0 && tx == 0) return true;
    if (lib_.FT_Purge(ftHandle, FT_PURGE_RX | FT_PURGE_TX) != FT_OK) return false;
    for (uint32_t polls = 0;; ++polls) {
        if (lib_.FT_GetStatus(ftHandle, &rx, &tx, &ev) != FT_OK) return false;
        if (polls >= kMaxPolls) return false;
        Sleep(kPollMs);
        if (rx == 0 && tx == 0) return true;
    }
}

bool TUSB::WaitQueues(uint32_t wantRx) {
    for (uint32_t polls = 0; polls < kMaxPolls; ++polls) {
        DWORD rx = 0, tx = 0, ev = 0;
        if (lib_.FT_GetStatus(ftHandle, &rx, &tx, &ev) != FT_OK) return false;
        if (tx == 0 && rx >= wantRx) return true;
        Sleep(kPollMs);
    }
    return false;
}

bool TUSB::PINS_WRITE(uint8_t b) {
    if (!USB_DRAIN()) return false;
    DWORD written = 0;
    if (lib_.FT_Write(ftHandle, &b, 1, &written) != FT_OK || written != 1) return false;
    return WaitQueues(1);
}

bool TUSB::USB_WRITE_WAIT(const uint8_t* data, uint32_t len) {
    DWORD written = 0;
    if (lib_.FT_Write(ftHandle, const_cast<uint8_t*>(data), len, &written) != FT_OK || written != len)
        return false;
    return WaitQueues(len);
}

bool TUSB::BUFF_ADD(uint8_t b) {
    if (buffer_pos > kStagingBufferSize - 1) return false;
    buffer[buffer_pos++] = b;
    return true;
}

bool TUSB::BUFF_ADD_N(uint8_t b, uint32_t n) {
    if (uint64_t{buffer_pos} + n > kStagingBufferSize) return false;
    std::memset(buffer.data() + buffer_pos, b, n);
    buffer_pos += n;
    return true;
}

bool TUSB::BUFF_ADD_SB(uint8_t base, uint8_t v) {
    if (buffer_pos + 15 > kStagingBufferSize - 1) return false;
    staging::Pins pins;
    staging::SerialByte(pins, base, v);
    return BUFF_ADD_BYTES(pins);
}

bool TUSB::BUFF_ADD_QB(uint8_t base, uint8_t v) {
    if (buffer_pos + 3 > kStagingBufferSize - 1) return false;
    staging::Pins pins;
    staging::QuadByte(pins, base, v);
    return BUFF_ADD_BYTES(pins);
}

bool TUSB::BUFF_ADD_BYTES(const std::vector<uint8_t>& bytes) {
    if (uint64_t{buffer_pos} + bytes.size() > kStagingBufferSize) return false;
    std::memcpy(buffer.data() + buffer_pos, bytes.data(), bytes.size());
    buffer_pos += static_cast<uint32_t>(bytes.size());
    return true;
}

bool TUSB::BUFF_FLUSH() {
    if (buffer_pos == 0) return false;
    uint32_t count = buffer_pos;
    buffer_pos = 0;
    return USB_WRITE_WAIT(buffer.data(), count);
}

void TUSB::AbandonHandle() {
    // A missing driver function raised an error in the middle of a transfer: do not leave the unit
    // open for the next transfer.
    if (!ftHandle) return;
    try {
        lib_.FT_SetBitMode(ftHandle, 0, FT_BITMODE_RESET);
    } catch (const d2xx::LibraryError&) {
    }
    try {
        lib_.FT_Close(ftHandle);
    } catch (const d2xx::LibraryError&) {
    }
    ftHandle = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Register transfers

uint8_t TUSB::FPGA_READ_BYTES(uint32_t index, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                              bool CheckSerial) {
    return WithUnitAbandonedOnError([&]() -> uint8_t {
        const USB_DEVICE_LIST_TYPE& dev = DevInfo[index];
        bool fourLine = dev.QPI_PRESENT;
        if (!USB_OPEN_BITBANG(index, fourLine ? kFourLineMask : kTwoWireMask, kBusBaud,
                              fourLine ? kFourLinePreset : kTwoWirePreset))
            return READ_FAILED;
        if (CheckSerial) {
            FT_DEVICE type = 0;
            DWORD id = 0;
            char serial[16] = {};
            char description[64] = {};
            if (lib_.FT_GetDeviceInfo(ftHandle, &type, &id, serial, description, nullptr) != FT_OK ||
                std::memcmp(serial, dev.Serial, 8) != 0) {
                USB_CLOSE();
                return READ_OTHER_UNIT;
            }
        }
        return fourLine ? ReadFourLine(buff, address, num_bytes) : ReadTwoWire(buff, address, num_bytes);
    });
}

bool TUSB::ReadSamples(std::vector<uint8_t>& samples, uint32_t count) {
    samples.assign(count, 0);
    DWORD got = 0;
    return lib_.FT_Read(ftHandle, samples.data(), count, &got) == FT_OK && got == count;
}

bool TUSB::CommandThenSamples(const std::vector<uint8_t>& command, uint8_t sample_mask,
                              const std::vector<uint8_t>& clocks, std::vector<uint8_t>& samples,
                              uint32_t count) {
    if (!BUFF_ADD_BYTES(command) || !BUFF_FLUSH() || !USB_DRAIN()) return false;
    Sleep(50);
    if (!SetMask(sample_mask)) return false;
    return BUFF_ADD_BYTES(clocks) && BUFF_FLUSH() && ReadSamples(samples, count);
}

// The data lines stay released to the device from the read clocks to the close.
uint8_t TUSB::ReadFourLine(uint8_t* buff, uint32_t address, uint32_t num_bytes) {
    std::vector<uint8_t> samples;
    if (!CommandThenSamples(staging::FourLineHeader(address, true), kFourLineDataReleased,
                            staging::FourLineReadClocks(num_bytes), samples, 4 * num_bytes))
        return USB_CYCLE_CLOSE(), READ_FAILED;
    staging::DecodeFourLineRead(samples.data(), num_bytes, buff);
    if (!SetMask(kFourLineDataReleased)) return USB_CYCLE_CLOSE(), READ_FAILED;
    return USB_CLOSE() ? READ_DONE : READ_FAILED;
}

// The data line is released to the device for the read clocks, then driven again for the stop
// condition.
uint8_t TUSB::ReadTwoWire(uint8_t* buff, uint32_t address, uint32_t num_bytes) {
    std::vector<uint8_t> samples;
    if (!CommandThenSamples(staging::TwoWireCommand(address, true), kTwoWireDataReleased,
                            staging::TwoWireReadClocks(num_bytes), samples, 32 * num_bytes))
        return USB_CYCLE_CLOSE(), READ_FAILED;
    staging::DecodeTwoWire(samples.data(), num_bytes, buff);
    if (!PINS_WRITE(pins::kNone) || !SetMask(kTwoWireMask)) return USB_CYCLE_CLOSE(), READ_FAILED;
    if (!BUFF_ADD_BYTES(staging::kTwoWireStop) || !BUFF_FLUSH()) return USB_CYCLE_CLOSE(), READ_FAILED;
    return USB_CLOSE() ? READ_DONE : READ_FAILED;
}

bool TUSB::FPGA_WRITE_BYTES(uint32_t index, const uint8_t* buff, uint32_t address, uint32_t num_bytes) {
    return WithUnitAbandonedOnError([&]() -> bool {
        bool fourLine = DevInfo[index].QPI_PRESENT;
        if (!USB_OPEN_BITBANG(index, fourLine ? kFourLineMask : kTwoWireMask, kBusBaud,
                              fourLine ? kFourLinePreset : kTwoWirePreset))
            return false;
        if (fourLine) {
            BUFF_ADD_BYTES(staging::FourLineWriteFrame(address, buff, num_bytes));
            if (!BUFF_FLUSH() || !SetMask(kFourLineDataReleased)) return USB_CYCLE_CLOSE(), false;
        } else {
            BUFF_ADD_BYTES(staging::TwoWireWriteFrame(address, buff, num_bytes));
            if (!BUFF_FLUSH()) return USB_CYCLE_CLOSE(), false;
        }
        return USB_CLOSE();
    });
}

// ---------------------------------------------------------------------------------------------------
// Taking the link from the polling worker

void TUSB::BUS_ACCESS() {
    BUS_Accessing = true;
    Flags.Pause_Req = true;
    while (!Flags.Pause_Ack) {
        status_.ProcessMessages();
        Sleep(1);
    }
    Flags.Scan_Req = false;
    Flags.Scan_Ack = false;
    Flags.Read_Req = false;
    Flags.Read_Ack = false;
    Read_Now = false;
}

void TUSB::BUS_ACCESS_DONE() {
    BUS_Accessing = false;
    Flags.Pause_Req = false;
}

// ---------------------------------------------------------------------------------------------------
// Firmware version, FPGA reset and load wait

uint8_t TUSB::ReadBlockStart(uint32_t index, uint8_t* block, uint32_t num_bytes) {
    try {
        return FPGA_READ_BYTES(index, block, 0, num_bytes, true);
    } catch (const d2xx::LibraryError&) {
        return READ_FAILED;
    }
}

uint8_t TUSB::FPGA_FIND_VERSION(uint32_t index, uint16_t& fpga_version_major, uint16_t& fpga_version_minor,
                                uint32_t& unit_num) {
    uint32_t expectMajor = 0, expectMinor = 0;
    unit_num = 0;
    if (std::optional<UnitFirmware> unit = FirmwareOfUnit(index)) {
        unit_num = unit->unit_num;
        expectMajor = unit->major;
        expectMinor = unit->minor;
    }
    fpga_version_major = 0;
    fpga_version_minor = 0;
    uint8_t result = VERSION_READ_FAILED;
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint8_t block[6] = {};
        uint8_t r = ReadBlockStart(index, block, 6);
        if (r != READ_DONE) {
            result = r;
            continue;
        }
        if (HasSignature(block)) {
            fpga_version_major = uint16_t(block[2] << 8 | block[3]);
            fpga_version_minor = uint16_t(block[4] << 8 | block[5]);
            result = fpga_version_major == expectMajor && fpga_version_minor == expectMinor ? VERSION_LATEST
                                                                                              : VERSION_DIFFERS;
            break;
        }
        result = VERSION_NO_SIGNATURE;
    }
    return result;
}

bool TUSB::FPGA_RESET(uint32_t index) {
    return WithUnitAbandonedOnError([&]() -> bool {
        bool fourLine = DevInfo[index].QPI_PRESENT;
        uint8_t preset = fourLine ? kResetPresetFourLine : kResetPresetTwoWire;
        if (!USB_OPEN_BITBANG(index, fourLine ? kResetMaskFourLine : kResetMaskTwoWire, kBusBaud, preset))
            return false;
        if (!PINS_WRITE(kHoldFpgaInReset)) return USB_CYCLE_CLOSE(), false;
        Sleep(100);
        Sleep(1000);
        return ReleasePinsAndClose(preset, 500);
    });
}

bool TUSB::FPGA_LOAD_WAIT(uint32_t index) {
    bool failedBefore = false;
    for (int attempt = 0; attempt < 61; ++attempt) {
        uint64_t start = clock_.NowMs();
        uint8_t block[2] = {};
        uint8_t r = ReadBlockStart(index, block, 2);
        if (r == READ_DONE && HasSignature(block)) {
            StatusBarVal(60, true);
            return true;
        }
        if (!failedBefore) {
            failedBefore = true;
            StatusBarInit(0, 60, false);
            StatusMessage("Loading " + std::string(DevInfo[index].Serial, strnlen(DevInfo[index].Serial, 8)),
                          true);
        }
        uint64_t now = clock_.NowMs();
        if (now < start + 1000) Sleep(static_cast<uint32_t>(start + 1000 - now));
        StatusBarInc(1, true);
    }
    return false;
}

}  // namespace vantrel
