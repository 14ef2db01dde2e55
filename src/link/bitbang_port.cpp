#include "link/bitbang_port.h"

#include <cstring>

#include "link/staging.h"

namespace vantrel {

namespace {

constexpr uint32_t kMaxPolls = 5000;
constexpr uint32_t kPollMs = 5;

}  // namespace

BitBangPort::BitBangPort(d2xx::Binding& lib, Clock& clock) : lib_(lib), clock_(clock) {
    buffer_.resize(kStagingBufferSize);
}

bool BitBangPort::Open(const char* serial, uint8_t mask, uint32_t baud, uint8_t preset) {
    char text[10] = {};
    std::memcpy(text, serial, strnlen(serial, 9));
    handle_ = nullptr;
    if (lib_.FT_OpenEx(text, FT_OPEN_BY_SERIAL_NUMBER, &handle_) != FT_OK) {
        handle_ = nullptr;
        return false;
    }
    if (lib_.FT_ResetDevice(handle_) != FT_OK) return CycleClose(), false;
    clock_.SleepMs(50);
    if (lib_.FT_SetBaudRate(handle_, baud) != FT_OK) return CycleClose(), false;
    lib_.FT_SetUSBParameters(handle_, 65535, 65535);
    lib_.FT_SetChars(handle_, 0, 0, 0, 0);
    lib_.FT_SetTimeouts(handle_, 0, 5000);
    lib_.FT_SetLatencyTimer(handle_, 1);
    lib_.FT_SetFlowControl(handle_, FT_FLOW_RTS_CTS, 0, 0);
    lib_.FT_SetBitMode(handle_, 0, FT_BITMODE_RESET);
    if (lib_.FT_SetBitMode(handle_, 0x00, FT_BITMODE_SYNC_BITBANG) != FT_OK || !Drain() || !PinsWrite(preset) ||
        lib_.FT_SetBitMode(handle_, mask, FT_BITMODE_SYNC_BITBANG) != FT_OK)
        return CycleClose(), false;
    return true;
}

bool BitBangPort::Close() {
    bool modeOk = lib_.FT_SetBitMode(handle_, 0, FT_BITMODE_RESET) == FT_OK;
    bool closeOk = lib_.FT_Close(handle_) == FT_OK;
    handle_ = nullptr;
    return modeOk && closeOk;
}

bool BitBangPort::CycleClose() {
    lib_.FT_CyclePort(handle_);
    return Close();
}

bool BitBangPort::ReleaseAndClose(uint8_t preset, uint32_t settle_ms) {
    if (!SetMask(0x00) || !PinsWrite(preset)) return CycleClose(), false;
    if (settle_ms) clock_.SleepMs(settle_ms);
    Close();
    return true;
}

void BitBangPort::Abandon() {
    // A missing driver function raised an error in the middle of a transfer: do not leave the unit
    // open for the next transfer.
    if (!handle_) return;
    try {
        lib_.FT_SetBitMode(handle_, 0, FT_BITMODE_RESET);
    } catch (const d2xx::LibraryError&) {
    }
    try {
        lib_.FT_Close(handle_);
    } catch (const d2xx::LibraryError&) {
    }
    handle_ = nullptr;
}

bool BitBangPort::SetMask(uint8_t mask) {
    return lib_.FT_SetBitMode(handle_, mask, FT_BITMODE_SYNC_BITBANG) == FT_OK;
}

bool BitBangPort::SetBaud(uint32_t baud) {
    return lib_.FT_SetBaudRate(handle_, baud) == FT_OK;
}

bool BitBangPort::OpenSerial(char (&serial)[16]) {
    FT_DEVICE type = 0;
    DWORD id = 0;
    char description[64] = {};
    std::memset(serial, 0, sizeof serial);
    return lib_.FT_GetDeviceInfo(handle_, &type, &id, serial, description, nullptr) == FT_OK;
}

bool BitBangPort::Drain() {
    Discard();
    DWORD rx = 0, tx = 0, ev = 0;
    if (lib_.FT_GetStatus(handle_, &rx, &tx, &ev) != FT_OK) return false;
    if (rx == 0 && tx == 0) return true;
    if (lib_.FT_Purge(handle_, FT_PURGE_RX | FT_PURGE_TX) != FT_OK) return false;
    for (uint32_t polls = 0;; ++polls) {
        if (lib_.FT_GetStatus(handle_, &rx, &tx, &ev) != FT_OK) return false;
        if (polls >= kMaxPolls) return false;
        clock_.SleepMs(kPollMs);
        if (rx == 0 && tx == 0) return true;
    }
}

bool BitBangPort::WaitQueues(uint32_t wantRx) {
    for (uint32_t polls = 0; polls < kMaxPolls; ++polls) {
        DWORD rx = 0, tx = 0, ev = 0;
        if (lib_.FT_GetStatus(handle_, &rx, &tx, &ev) != FT_OK) return false;
        if (tx == 0 && rx >= wantRx) return true;
        clock_.SleepMs(kPollMs);
    }
    return false;
}

bool BitBangPort::PinsWrite(uint8_t b) {
    if (!Drain()) return false;
    DWORD written = 0;
    if (lib_.FT_Write(handle_, &b, 1, &written) != FT_OK || written != 1) return false;
    return WaitQueues(1);
}

bool BitBangPort::WriteWait(const uint8_t* data, uint32_t len) {
    DWORD written = 0;
    if (lib_.FT_Write(handle_, const_cast<uint8_t*>(data), len, &written) != FT_OK || written != len)
        return false;
    return WaitQueues(len);
}

bool BitBangPort::Stage(uint8_t b) {
    if (staged_ > kStagingBufferSize - 1) return false;
    buffer_[staged_++] = b;
    return true;
}

bool BitBangPort::StageRepeat(uint8_t b, uint32_t n) {
    if (uint64_t{staged_} + n > kStagingBufferSize) return false;
    std::memset(buffer_.data() + staged_, b, n);
    staged_ += n;
    return true;
}

bool BitBangPort::Stage(const uint8_t* bytes, size_t n) {
    if (uint64_t{staged_} + n > kStagingBufferSize) return false;
    if (n) std::memcpy(buffer_.data() + staged_, bytes, n);
    staged_ += static_cast<uint32_t>(n);
    return true;
}

bool BitBangPort::StageSerialByte(uint8_t base, uint8_t v) {
    staging::Pins pins;
    staging::SerialByte(pins, base, v);
    return Stage(pins);
}

bool BitBangPort::StageQuadByte(uint8_t base, uint8_t v) {
    staging::Pins pins;
    staging::QuadByte(pins, base, v);
    return Stage(pins);
}

bool BitBangPort::Flush() {
    if (staged_ == 0) return false;
    uint32_t count = staged_;
    staged_ = 0;
    return WriteWait(buffer_.data(), count);
}

bool BitBangPort::ReadSamples(std::vector<uint8_t>& samples, uint32_t count) {
    samples.assign(count, 0);
    DWORD got = 0;
    return lib_.FT_Read(handle_, samples.data(), count, &got) == FT_OK && got == count;
}

}  // namespace vantrel
