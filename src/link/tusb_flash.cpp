// Device link: the serial flash behind the bridge.
//
// The FPGA is held in reset (D5 low) so that it lets go of the flash, and flash commands are clocked
// out of the bridge pins: on one line (SPI mode 0, D7 high routing the pins to the flash) on SPI-only
// boards, four lines at a time (QPI, mode 3) on QPI boards. Page programs go out ten (SPI) or twenty
// (QPI) pages per USB write with a fixed idle of 1,400 pin bytes after each page instead of a status
// poll, so a whole image needs no USB round trip per page.
#include <algorithm>
#include <span>
#include <cstring>

#include "firmware/catalogue.h"
#include "firmware/container.h"
#include "firmware/image_readers.h"
#include "firmware/messages.h"
#include "link/staging_flash.h"
#include "link/tusb.h"

namespace vantrel {

namespace flash = staging::flash;

namespace {

constexpr uint32_t kFlashBaud = 3000000;

// Direction masks and presets.
constexpr uint8_t kHoldMaskSpi = 0xB6, kHoldMaskQpi = 0xA6;  // FPGA held in reset
constexpr uint8_t kFreeMaskSpi = 0x96, kFreeMaskQpi = 0x86;  // FPGA left running
constexpr uint8_t kPresetSpi = 0xA4, kPresetQpi = 0x26;
constexpr uint8_t kParkSpi = 0x84, kParkQpi = 0x06;
constexpr uint8_t kMaskAll = 0xFF;        // four-line commands and data
constexpr uint8_t kMaskQpiRead = 0xA6;    // data lines released to the flash
constexpr uint8_t kMaskQpiSingle = 0xB6;  // single-line commands on a QPI board (IO0 driven)
constexpr uint8_t kMaskReleased = 0x00;

constexpr uint8_t kBusyBits = 0x03;  // status: busy, write-enable latch
constexpr uint32_t kEraseProgressMax = 1200;
constexpr uint32_t kErasePollMs = 100;
constexpr uint32_t kSpiBytesPerStep = flash::kPageSize * flash::kSpiPagesPerFlush;
constexpr uint32_t kQpiBytesPerStep = flash::kPageSize * flash::kQpiPagesPerFlush;

// Status waits give up after this much clock time: a flash that stays busy far beyond its longest
// erase (or a unit whose flash does not answer, so that the status reads all ones) must not hold the
// program in the wait for ever.
constexpr uint64_t kChipEraseLimitMs = 600000;
constexpr uint64_t kSectorEraseLimitMs = 60000;

uint32_t CeilDiv(uint32_t n, uint32_t d) {
    return n / d + (n % d != 0);
}

// Shows the readers' messages on the status line when the window gave the link no message box.
class StatusLineMessages : public MessageSink {
  public:
    explicit StatusLineMessages(TUSB& usb) : usb_(usb) {}
    void Error(const std::string& text) override { usb_.StatusMessage(text, true); }

  private:
    TUSB& usb_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Helpers

bool TUSB::SetMask(uint8_t mask) {
    return lib_.FT_SetBitMode(ftHandle, mask, FT_BITMODE_SYNC_BITBANG) == FT_OK;
}

std::string TUSB::SerialText(const char* serial) const {
    return std::string(serial, strnlen(serial, 9));
}

std::string TUSB::FirmwareDir() const {
    return FirmwareDirectory.empty() ? d2xx::ProgramDirectory() : FirmwareDirectory;
}

std::string TUSB::FirmwarePath(const char* path) const {
    // The catalogue's build-output paths are relative to the program's directory (the program's
    // current directory) unless they are absolute.
    std::string p = path;
    if (p.empty() || p.front() == '/' || FirmwareDirectory.empty()) return p;
    std::string dir = FirmwareDirectory;
    if (dir.back() != '/') dir += '/';
    return dir + p;
}

bool TUSB::ReadFromContainer(uint32_t position, uint32_t size, std::span<uint8_t> buffer) {
    StatusLineMessages fallback(*this);
    return QDX_DAT_READ(FirmwareDir(), position, size, buffer,
                        FirmwareMessages ? *FirmwareMessages : fallback);
}

bool TUSB::ReadFpgaImage(bool program_from_hex, uint32_t row, std::vector<uint8_t>& image, uint32_t& size) {
    const DEVICE_CODE_TYPE& code = DEVICE_CODE_TABLE[row];
    const FIRMWARE_TYPE& fw = FIRMWARE_TABLE[code.fw_index];
    if (!program_from_hex) {
        size = fw.fpga_size;
        if (size > image.size()) return ReadFromContainer(fw.fpga_pos, size, image);
        // Read in pieces and let the window process events between them: a 13 MB image read in one
        // go would hold the user-interface thread for tens of milliseconds.
        constexpr uint32_t kPiece = 1u << 20;
        for (uint32_t done = 0; done < size; done += kPiece) {
            uint32_t n = std::min(kPiece, size - done);
            if (!ReadFromContainer(fw.fpga_pos + done, n, std::span<uint8_t>(image).subspan(done, n)))
                return false;
            status_.ProcessMessages();
        }
        return true;
    }
    return ReadImageFile(fw.image_path,
                         code.binary_image    ? ImageFileKind::kBinary
                         : fw.image_kind == 1 ? ImageFileKind::kHexReversed
                                              : ImageFileKind::kHex,
                         image, size);
}

bool TUSB::ReadImageFile(const char* path, ImageFileKind kind, std::vector<uint8_t>& image, uint32_t& size) {
    StatusLineMessages fallback(*this);
    const uint32_t limit = static_cast<uint32_t>(image.size());
    return ReadImageToProgram(FirmwarePath(path), kind, image.data(), size, limit,
                              FirmwareMessages ? *FirmwareMessages : fallback);
}

// ---------------------------------------------------------------------------------------------------
// Status

bool TUSB::SF_SPI_READ_STATUS(uint8_t& status) {
    // The samples of an erase command sent just before are still queued; drop them so that the 47
    // samples read are those of this command.
    if (!USB_DRAIN()) return false;
    if (!BUFF_ADD_BYTES(staging::SpiReadStatus()) || !BUFF_FLUSH() ||
        !ReadSamples(flash_samples_, flash::kSpiStatusBytes))
        return false;
    status = staging::DecodeSpiStatus(flash_samples_.data());
    return true;
}

bool TUSB::SF_QPI_READ_STATUS(uint8_t& status) {
    if (!USB_DRAIN() || !SetMask(kMaskAll)) return false;
    if (!BUFF_ADD_BYTES(staging::QpiReadStatusCommand()) || !BUFF_FLUSH() || !USB_DRAIN()) return false;
    Sleep(50);
    if (!SetMask(kMaskQpiRead)) return false;
    if (!BUFF_ADD_BYTES(staging::QpiReadStatusClocks()) || !BUFF_FLUSH() ||
        !ReadSamples(flash_samples_, flash::kQpiStatusClockBytes))
        return false;
    status = staging::DecodeQpiStatus(flash_samples_.data());
    return true;
}

// Polls the status register (through the SPI or QPI reader) until the busy and write-enable bits clear;
// gives up after limit_ms of clock time.
bool TUSB::SF_WAIT(bool (TUSB::*readStatus)(uint8_t&), uint32_t sleep_ms, bool progress, uint64_t limit_ms) {
    uint64_t start = clock_.NowMs();
    for (;;) {
        uint8_t status = 0;
        if (!(this->*readStatus)(status)) return false;
        if (!progress) status_.ProcessMessages();
        if (!(status & kBusyBits)) return true;
        if (clock_.NowMs() - start >= limit_ms) return false;
        if (progress) StatusBarInc(1, true);
        if (sleep_ms) Sleep(sleep_ms);
    }
}

// ---------------------------------------------------------------------------------------------------
// QPI mode

bool TUSB::SF_QPI_ENTER() {
    if (!USB_DRAIN() || !SetMask(kMaskQpiSingle)) return false;
    return BUFF_ADD_BYTES(staging::QpiEnter()) && BUFF_FLUSH();
}

bool TUSB::SF_QPI_EXIT() {
    if (!USB_DRAIN() || !SetMask(kMaskAll)) return false;
    return BUFF_ADD_BYTES(staging::QpiExit()) && BUFF_FLUSH();
}

// ---------------------------------------------------------------------------------------------------
// Erase

bool TUSB::SF_SPI_CHIP_ERASE(bool erase, bool wait) {
    if (!USB_DRAIN()) return false;
    StatusBarInit(0, kEraseProgressMax, true);
    if (erase && (!BUFF_ADD_BYTES(staging::SpiChipErase()) || !BUFF_FLUSH())) return false;
    if (wait && !SF_WAIT(&TUSB::SF_SPI_READ_STATUS, kErasePollMs, true, kChipEraseLimitMs)) return false;
    StatusBarVal(kEraseProgressMax, true);
    return true;
}

bool TUSB::SF_QPI_CHIP_ERASE(bool erase, bool wait) {
    if (!USB_DRAIN()) return false;
    StatusBarInit(0, kEraseProgressMax, true);
    if (erase) {
        if (!SetMask(kMaskQpiSingle)) return false;
        if (!BUFF_ADD_BYTES(staging::QpiChipEraseSetup()) || !BUFF_FLUSH()) return false;
        BUFF_ADD_BYTES(staging::QpiChipEraseEnter());
        if (!SetMask(kMaskAll)) return false;
        // One write carries the enter-QPI command and the two QPI commands.
        if (!BUFF_ADD_BYTES(staging::QpiChipEraseCommands()) || !BUFF_FLUSH()) {
            SF_QPI_EXIT();
            SetMask(kMaskQpiRead);
            return false;
        }
    }
    // Without the wait the exit command below reaches a flash that is still erasing and is ignored: the
    // flash stays in QPI mode until a later call waits for the erase and leaves QPI mode.
    if (wait && !SF_WAIT(&TUSB::SF_QPI_READ_STATUS, kErasePollMs, true, kChipEraseLimitMs)) return false;
    bool exitSent = SF_QPI_EXIT();
    if (!SetMask(kMaskQpiRead) || !exitSent) return false;
    StatusBarVal(kEraseProgressMax, true);
    return true;
}

bool TUSB::SF_SPI_SECTOR_ERASE(uint32_t address, uint8_t SE_cmd) {
    if (!USB_DRAIN()) return false;
    if (!BUFF_ADD_BYTES(staging::SpiSectorErase(address, SE_cmd)) || !BUFF_FLUSH()) return false;
    return SF_WAIT(&TUSB::SF_SPI_READ_STATUS, 0, false, kSectorEraseLimitMs);
}

bool TUSB::SF_QPI_SECTOR_ERASE(uint32_t address, uint8_t SE_cmd) {
    if (!USB_DRAIN() || !SetMask(kMaskAll)) return false;
    if (!BUFF_ADD_BYTES(staging::QpiSectorErase(address, SE_cmd)) || !BUFF_FLUSH() ||
        !SF_WAIT(&TUSB::SF_QPI_READ_STATUS, 0, false, kSectorEraseLimitMs)) {
        SF_QPI_EXIT();
        SetMask(kMaskQpiRead);
        return false;
    }
    bool exitSent = SF_QPI_EXIT();
    return SetMask(kMaskQpiRead) && exitSent;
}

// ---------------------------------------------------------------------------------------------------
// Page programming

bool TUSB::SF_SPI_FAST_PROGRAM(uint32_t address, const uint8_t* buff, uint32_t num_bytes) {
    return WithUnitAbandonedOnError([&]() -> bool {
        Sleep(500);
        uint32_t steps = CeilDiv(num_bytes, kSpiBytesPerStep);
        StatusBarInit(0, float(steps), true);
        if (!USB_DRAIN()) return false;
        uint32_t pages = 0;
        for (uint32_t done = 0; done < num_bytes;) {
            uint32_t n = std::min(num_bytes - done, flash::kPageSize);
            flash_stage_.clear();
            staging::SpiPageProgram(flash_stage_, address + done, buff + done, n);
            if (!BUFF_ADD_BYTES(flash_stage_)) return false;
            done += n;
            if (++pages == flash::kSpiPagesPerFlush || done == num_bytes) {
                pages = 0;
                if (!BUFF_FLUSH() || !USB_DRAIN()) return false;
                StatusBarInc(1, true);
            }
        }
        StatusBarVal(float(steps), true);
        return true;
    });
}

bool TUSB::SF_QPI_FAST_PROGRAM(uint32_t address, const uint8_t* buff, uint32_t num_bytes) {
    return WithUnitAbandonedOnError([&]() -> bool {
        auto fail = [this] {
            SF_QPI_EXIT();
            SetMask(kMaskQpiRead);
            return false;
        };
        Sleep(500);
        uint32_t steps = CeilDiv(num_bytes, kQpiBytesPerStep);
        StatusBarInit(0, float(steps), true);
        // A write that did not go out leaves the flash in SPI mode, where the pages would be garbage.
        if (!SF_QPI_ENTER() || !USB_DRAIN() || !SetMask(kMaskAll)) return fail();
        uint32_t pages = 0;
        for (uint32_t done = 0; done < num_bytes;) {
            uint32_t n = std::min(num_bytes - done, flash::kPageSize);
            flash_stage_.clear();
            staging::QpiPageProgram(flash_stage_, address + done, buff + done, n);
            // The whole page must fit: a data byte is never staged past the end of the buffer.
            if (!BUFF_ADD_BYTES(flash_stage_)) return fail();
            done += n;
            if (++pages == flash::kQpiPagesPerFlush || done == num_bytes) {
                pages = 0;
                if (!BUFF_FLUSH() || !USB_DRAIN()) return fail();
                StatusBarInc(1, true);
            }
        }
        bool exitSent = SF_QPI_EXIT();
        if (!SetMask(kMaskQpiRead) || !exitSent) return false;
        StatusBarVal(float(steps), true);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------------
// Read and verify

bool TUSB::SpiReadChunks(uint32_t address, uint8_t* out, const uint8_t* expect, uint32_t count,
                         bool progress) {
    if (progress) StatusBarInit(0, float(CeilDiv(count, flash::kSpiChunk)), true);
    if (!USB_DRAIN()) return false;
    std::vector<uint8_t> chunk;
    if (expect) chunk.resize(flash::kSpiChunk);
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min(count - done, flash::kSpiChunk);
        flash_stage_.clear();
        staging::SpiRead(flash_stage_, address, n);
        uint32_t staged = static_cast<uint32_t>(flash_stage_.size());
        if (!BUFF_ADD_BYTES(flash_stage_) || !BUFF_FLUSH() || !ReadSamples(flash_samples_, staged))
            return false;
        uint8_t* dst = expect ? chunk.data() : out + done;
        staging::DecodeSpiRead(flash_samples_.data(), n, dst);
        if (expect && std::memcmp(dst, expect + done, n) != 0) return false;
        address += n;
        done += n;
        if (progress) StatusBarInc(1, true);
    }
    return true;
}

bool TUSB::SF_SPI_READ(uint32_t address, uint8_t* buf, uint32_t count, bool progress) {
    return SpiReadChunks(address, buf, nullptr, count, progress);
}

bool TUSB::SF_SPI_VERIFY(uint32_t address, const uint8_t* buf, uint32_t count) {
    return SpiReadChunks(address, nullptr, buf, count, true);
}

bool TUSB::SF_QPI_VERIFY(uint32_t address, const uint8_t* buf, uint32_t count) {
    auto cleanup = [this] {
        SF_QPI_EXIT();
        SetMask(kMaskQpiRead);
        return false;
    };
    StatusBarInit(0, float(CeilDiv(count, flash::kQpiChunk)), true);
    if (!SF_QPI_ENTER() || !USB_DRAIN()) return cleanup();
    std::vector<uint8_t> chunk(std::min(count, flash::kQpiChunk));
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min(count - done, flash::kQpiChunk);
        if (!SetMask(kMaskAll)) return false;
        if (!BUFF_ADD_BYTES(staging::QpiFastReadHeader(address)) || !BUFF_FLUSH() || !USB_DRAIN())
            return cleanup();
        Sleep(50);
        if (!SetMask(kMaskQpiRead)) return false;
        flash_stage_.clear();
        staging::QpiReadClocks(flash_stage_, n);
        uint32_t staged = static_cast<uint32_t>(flash_stage_.size());
        if (!BUFF_ADD_BYTES(flash_stage_) || !BUFF_FLUSH() || !ReadSamples(flash_samples_, staged))
            return cleanup();
        staging::DecodeFourLineRead(flash_samples_.data(), n, chunk.data());
        if (std::memcmp(chunk.data(), buf + done, n) != 0) return cleanup();
        address += n;
        done += n;
        StatusBarInc(1, true);
    }
    bool exitSent = SF_QPI_EXIT();
    return SetMask(kMaskQpiRead) && exitSent;
}

// ---------------------------------------------------------------------------------------------------
// Public operations

bool TUSB::FPGA_ERASE(uint32_t index, bool wait_for_erase) {
    return WithUnitAbandonedOnError([&]() -> bool {
        bool qpi = DevInfo[index].QPI_PRESENT;
        uint8_t preset = qpi ? kPresetQpi : kPresetSpi;
        if (!USB_OPEN_BITBANG(index, qpi ? kHoldMaskQpi : kHoldMaskSpi, kFlashBaud, preset)) return false;
        bool ok = PINS_WRITE(qpi ? kParkQpi : kParkSpi);
        if (ok) {
            Sleep(100);
            StatusBarVal(0, false);
            StatusMessage("Erasing " + SerialText(DevInfo[index].Serial), true);
            ok = qpi ? SF_QPI_CHIP_ERASE(true, wait_for_erase) : SF_SPI_CHIP_ERASE(true, wait_for_erase);
        }
        if (ok) {
            Sleep(500);
            // All pins inputs: the FPGA leaves reset.
            ok = SetMask(kMaskReleased) && PINS_WRITE(preset);
        }
        if (!ok) {
            StatusOff();
            USB_CYCLE_CLOSE();
            return false;
        }
        USB_CLOSE();
        StatusOff();
        return true;
    });
}

bool TUSB::FPGA_SF_READ(uint32_t index, bool ResetFPGA, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                        bool status_update) {
    return WithUnitAbandonedOnError([&]() -> bool {
        // The single-line read needs IO0 driven, also on a QPI board, whose own masks leave it to the
        // flash; those boards are read with the SPI-only masks.
        bool qpi = DevInfo[index].QPI_PRESENT;
        uint8_t preset = qpi ? kPresetQpi : kPresetSpi;
        if (!USB_OPEN_BITBANG(index, ResetFPGA ? kHoldMaskSpi : kFreeMaskSpi, kFlashBaud, preset))
            return false;
        if (!PINS_WRITE(kParkSpi)) return USB_CYCLE_CLOSE(), false;
        if (ResetFPGA) Sleep(100);
        if (status_update) {
            StatusBarVal(0, false);
            StatusMessage("Reading " + SerialText(DevInfo[index].Serial), true);
        }
        bool read = SF_SPI_READ(address, buff, num_bytes, status_update);
        if (!ReleasePinsAndClose(preset, ResetFPGA ? 500 : 0)) return false;
        if (status_update) {
            StatusBarOff(false);
            StatusMessage("", true);
        }
        return read;
    });
}

bool TUSB::FPGA_FAST_PROGRAM(uint32_t index, bool ResetFPGA, bool erase_data, uint8_t SE_cmd,
                             const uint8_t* buff, uint32_t address, uint32_t num_bytes,
                             uint32_t sector_size) {
    // A sector size of 0 would divide by zero; nothing sensible can be erased with it.
    if (sector_size == 0) return false;
    return WithUnitAbandonedOnError([&]() -> bool {
        bool qpi = DevInfo[index].QPI_PRESENT;
        uint8_t preset = qpi ? kPresetQpi : kPresetSpi;
        uint8_t mask =
            qpi ? (ResetFPGA ? kHoldMaskQpi : kFreeMaskQpi) : (ResetFPGA ? kHoldMaskSpi : kFreeMaskSpi);
        if (!USB_OPEN_BITBANG(index, mask, kFlashBaud, preset)) return false;
        std::string serial = SerialText(DevInfo[index].Serial);
        uint32_t sectors = CeilDiv(num_bytes, sector_size);
        if (!PINS_WRITE(kParkSpi)) return USB_CYCLE_CLOSE(), false;
        Sleep(100);
        if (erase_data) {
            StatusBarInit(0, float(sectors), false);
            StatusBarVal(0, false);
            StatusMessage("Erasing Flash " + serial, true);
            for (uint32_t k = 0; k < sectors; ++k) {
                uint32_t at = address + k * sector_size;
                if (!(qpi ? SF_QPI_SECTOR_ERASE(at, SE_cmd) : SF_SPI_SECTOR_ERASE(at, SE_cmd)))
                    return USB_CYCLE_CLOSE(), false;
                StatusBarInc(1, true);
            }
        }
        StatusBarVal(0, false);
        StatusMessage("Programming Flash " + serial, true);
        bool ok = qpi ? SF_QPI_FAST_PROGRAM(address, buff, num_bytes)
                      : SF_SPI_FAST_PROGRAM(address, buff, num_bytes);
        if (!ok) return USB_CYCLE_CLOSE(), false;
        StatusBarOff(true);
        return ReleasePinsAndClose(preset, 500);
    });
}

bool TUSB::ProgramOpenUnitPages(uint32_t index, uint32_t address, const uint8_t* buff, uint32_t num_bytes) {
    return DevInfo[index].QPI_PRESENT ? SF_QPI_FAST_PROGRAM(address, buff, num_bytes)
                                      : SF_SPI_FAST_PROGRAM(address, buff, num_bytes);
}

uint8_t TUSB::USB_FLASH_PROGRAM(bool program_from_hex, uint32_t index, bool erase_program,
                                bool wait_for_erase, bool verify_program) {
    return WithUnitAbandonedOnError([&]() -> uint8_t {
        std::optional<uint32_t> row = FindDeviceRowForSerial(DevInfo[index].Serial);
        if (!row) return PROGRAM_NOT_APPLICABLE;
        const FIRMWARE_TYPE& fw = FirmwareOfRow(*row);
        bool qpi = DevInfo[index].QPI_PRESENT;
        std::string serial = SerialText(DevInfo[index].Serial);

        if (!USB_OPEN_BITBANG(index, qpi ? kHoldMaskQpi : kHoldMaskSpi, kFlashBaud,
                              qpi ? kPresetQpi : kPresetSpi))
            return PROGRAM_FAILED;
        if (!PINS_WRITE(qpi ? kParkQpi : kParkSpi)) return USB_CYCLE_CLOSE(), PROGRAM_FAILED;
        Sleep(100);

        std::optional<std::vector<uint8_t>> image = NewImageBuffer(fw.flash_size);
        if (!image) return USB_CYCLE_CLOSE(), PROGRAM_FAILED;
        uint32_t size = 0;
        if (!ReadFpgaImage(program_from_hex, *row, *image, size)) return USB_CYCLE_CLOSE(), PROGRAM_FAILED;

        if (size > 0) {
            auto fail = [this] {
                StatusBarOff(true);
                USB_CYCLE_CLOSE();
                return PROGRAM_FAILED;
            };
            StatusMessage("Erasing Flash " + serial, true);
            bool ok = qpi ? SF_QPI_CHIP_ERASE(erase_program, wait_for_erase)
                          : SF_SPI_CHIP_ERASE(erase_program, wait_for_erase);
            StatusBarOff(true);
            if (!ok) return fail();

            StatusMessage("Programming Flash " + serial, true);
            ok = qpi ? SF_QPI_FAST_PROGRAM(0, image->data(), size)
                     : SF_SPI_FAST_PROGRAM(0, image->data(), size);
            StatusBarOff(true);
            if (!ok) return fail();
            Sleep(500);

            if (verify_program) {
                StatusMessage("Verifying FPGA " + serial, true);
                ok = qpi ? SF_QPI_VERIFY(0, image->data(), size) : SF_SPI_VERIFY(0, image->data(), size);
                StatusBarOff(true);
                if (!ok) return fail();
            }
        }
        return PROGRAM_DONE;
    });
}

bool TUSB::USB_FLASH_PROGRAM_FINISH() {
    return WithUnitAbandonedOnError([&]() -> bool {
        // Releasing the pins lets the FPGA leave reset and load the new image.
        return ReleasePinsAndClose(QPI_PRESENT ? kPresetQpi : kPresetSpi, 500);
    });
}

}  // namespace vantrel
