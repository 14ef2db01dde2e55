// The driver library for real hardware: libftd2xx.so built on libftdi1 and libusb, so that a unit can
// be driven on Linux by putting this library beside the program.
//
// Enumeration lists every attached chip of an accepted identity (ftdi_identity.h) through libusb; the
// chip's serial and description are read from its string descriptors. A chip opened by this process is
// listed from what was read when it was opened, flagged as opened and carrying its handle.
//
// Opening by serial or description finds the chip the same way and opens it with libftdi by bus and
// address, then reads its serial again through the new handle: a chip that was swapped at the same
// address in between is not taken for the one asked for. Handles are numbers handed out once and never
// reused; every call looks its handle up, so a null, closed or made-up handle answers
// FT_INVALID_HANDLE without anything being touched.
//
// The receive and transmit queues are kept here (ftdi_port.h): libftdi reports no queue status.
//
// What is applied and what is not:
// - baud rate: the divisor for exactly the rate asked for is sent, also while a bit-bang mode is on
//   (libftdi would otherwise multiply bit-bang rates by four);
// - bit mode, latency timer, event and error characters, flow control, purge, reset: sent to the chip;
// - USB transfer sizes: the receive size becomes libftdi's read chunk, the transmit size its write
//   chunk, both rounded down to whole 64-byte packets;
// - synchronous bit-bang writes stream (ftdi_port.h): the bytes go out in transfers of the transmit
//   size while a transfer in of the receive size is kept pending for the samples, over libusb's
//   asynchronous transfers on libftdi's handle, so that a write of any size moves in a few transfers;
// - timeouts: the write timeout bounds every USB write and every wait for samples; see ftdi_port.h;
// - port cycle: a USB port reset of the chip (libusb_reset_device). The chip starts afresh; when its
//   descriptors have changed it disconnects and enumerates again. A reset that fails is reported.
//
// The bridge EEPROM: FT_EE_Program (FT245R), FT_EEPROM_Program with the X-series record (FT240X) and the
// user area (FT_EE_UASize, FT_EE_UARead, FT_EE_UAWrite) on both: a read-modify-write of the chip's whole
// memory image with its checksum (ftdi_eeprom.h, ftdi_eeprom_x.h), so that every field the record does not
// name keeps its value; only the words that change are written, each read back. An image whose checksum is
// wrong is left alone. Words are read with libftdi and written with the chip's write request directly
// (libftdi's own word write refuses these two chips). After a write the latency timer goes back to
// what the link set (the write's preparation leaves it at 119 ms). A chip that does not answer (gone
// from the bus) makes these calls answer FT_IO_ERROR. Each refusal names the chip and its reason on
// standard error.
#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "d2xx/ftd2xx.h"
#include "d2xx/ftdi_eeprom.h"
#include "d2xx/ftdi_eeprom_x.h"
#include "d2xx/ftdi_identity.h"
#include "d2xx/ftdi_port.h"
#include "link/clock.h"

namespace vantrel::ftdi {
namespace {

class LibftdiTransport : public Transport, public EepromAccess {
  public:
    explicit LibftdiTransport(ftdi_context* context) : context_(context) {}
    bool ReadWord(uint8_t index, uint16_t& value) override {
        unsigned short v = 0;
        if (ftdi_read_eeprom_location(context_, index, &v) != 0) return false;
        value = v;
        return true;
    }
    bool WriteWord(uint8_t index, uint16_t value) override {
        return libusb_control_transfer(context_->usb_dev, FTDI_DEVICE_OUT_REQTYPE, SIO_WRITE_EEPROM_REQUEST, value,
                                       index, nullptr, 0, context_->usb_write_timeout) >= 0;
    }
    // The sequence that readies the chip for EEPROM writes; it sets the latency timer to 119 ms.
    bool BeginWrite() override {
        unsigned short modem = 0;
        return ftdi_usb_reset(context_) == 0 && ftdi_poll_modem_status(context_, &modem) == 0 &&
               ftdi_set_latency_timer(context_, kEepromWriteLatencyMs) == 0;
    }
    // Back to the latency timer the link set: left at 119 ms, every fetch of samples that finds the
    // chip's buffer short waits that long for the chip's next packet.
    bool EndWrite() override { return ftdi_set_latency_timer(context_, latency_ms_) == 0; }
    // The latency timer as the link set it (the chip's own default after opening is 16 ms).
    void SetLinkLatency(uint8_t ms) { latency_ms_ = ms; }
    int Write(const uint8_t* data, int n) override { return ftdi_write_data(context_, data, n); }
    int Read(uint8_t* buffer, int max) override { return ftdi_read_data(context_, buffer, max); }
    bool PurgeRx() override { return ftdi_tciflush(context_) == 0; }
    bool PurgeTx() override { return ftdi_tcoflush(context_) == 0; }
    bool Streams() const override { return true; }
    Streamed Stream(const uint8_t* data, size_t n, size_t want, std::deque<uint8_t>& into, Clock& clock,
                    uint32_t stall_ms) override;

  private:
    static constexpr uint8_t kEepromWriteLatencyMs = 0x77;
    ftdi_context* context_;
    uint8_t latency_ms_ = 16;
};

// One transfer of a stream: submitted, and called back once it has ended. `buffer` is its own (the
// bytes out are copied in), so that it lives as long as the transfer.
struct StreamTransfer {
    explicit StreamTransfer(size_t size) : transfer(libusb_alloc_transfer(0)), buffer(size) {}
    ~StreamTransfer() { libusb_free_transfer(transfer); }
    StreamTransfer(const StreamTransfer&) = delete;
    StreamTransfer& operator=(const StreamTransfer&) = delete;

    bool Submit(libusb_device_handle* usb, unsigned char endpoint, int length, unsigned timeout_ms) {
        if (!transfer) return false;
        libusb_fill_bulk_transfer(transfer, usb, endpoint, buffer.data(), length, &StreamTransfer::Ended,
                                  this, timeout_ms);
        pending = libusb_submit_transfer(transfer) == 0;
        return pending;
    }
    static void LIBUSB_CALL Ended(libusb_transfer* t) {
        auto* self = static_cast<StreamTransfer*>(t->user_data);
        self->pending = false;
        self->ended = true;
    }
    // Whether it has ended since the last call (and is to be looked at now).
    bool TakeEnded() {
        const bool was = ended;
        ended = false;
        return was;
    }

    libusb_transfer* transfer;
    std::vector<uint8_t> buffer;
    bool pending = false;  // submitted, not yet called back
    bool ended = false;
};

// The stream of a synchronous bit-bang write: the chip takes the bytes from one transfer out (in pieces
// of the transmit size) while transfers in, of the receive size, fetch the samples it returns, as the
// chip's own driver keeps reads pending while it writes. Each packet in starts with the two modem status
// bytes, which are dropped. libftdi's own read buffer is emptied first: bytes it has fetched but not
// handed out came from the chip before this write.
Transport::Streamed LibftdiTransport::Stream(const uint8_t* data, size_t n, size_t want,
                                             std::deque<uint8_t>& into, Clock& clock, uint32_t stall_ms) {
    Streamed r;
    if (context_->readbuffer_remaining > 0) {
        std::vector<uint8_t> rest(context_->readbuffer_remaining);
        const int got = ftdi_read_data(context_, rest.data(), static_cast<int>(rest.size()));
        if (got < 0) return r.failed = true, r;
        into.insert(into.end(), rest.begin(), rest.begin() + got);
        r.fetched += static_cast<size_t>(got);
    }
    const size_t packet = context_->max_packet_size > 2 ? static_cast<size_t>(context_->max_packet_size) : 64;
    const size_t piece = std::max<size_t>(packet, context_->writebuffer_chunksize);
    auto out_owner = std::make_unique<StreamTransfer>(piece);
    auto in_owner = std::make_unique<StreamTransfer>(
        std::max<size_t>(packet, context_->readbuffer_chunksize / packet * packet));
    StreamTransfer& out = *out_owner;
    StreamTransfer& in = *in_owner;
    auto send = [&] {
        const size_t k = std::min(piece, n - r.sent);
        std::copy_n(data + r.sent, k, out.buffer.begin());
        return out.Submit(context_->usb_dev, static_cast<unsigned char>(context_->in_ep), static_cast<int>(k),
                          static_cast<unsigned>(context_->usb_write_timeout));
    };
    auto fetch = [&] {
        return in.Submit(context_->usb_dev, static_cast<unsigned char>(context_->out_ep),
                         static_cast<int>(in.buffer.size()),
                         static_cast<unsigned>(context_->usb_read_timeout));
    };
    if (n > 0 && !send()) r.failed = true;
    if (!r.failed && r.fetched < want && !fetch()) r.failed = true;
    uint64_t stall_at = clock.NowMs() + stall_ms;
    while (!r.failed && (out.pending || in.pending)) {
        timeval wait{0, 10000};
        const int e = libusb_handle_events_timeout_completed(context_->usb_ctx, &wait, nullptr);
        if (e < 0 && e != LIBUSB_ERROR_INTERRUPTED) r.failed = true;
        bool moved = false;
        if (out.TakeEnded()) {
            const libusb_transfer& t = *out.transfer;
            r.sent += static_cast<size_t>(std::max(t.actual_length, 0));
            moved = t.actual_length > 0;
            if (t.status != LIBUSB_TRANSFER_COMPLETED || t.actual_length != t.length)
                r.failed = true;
            else if (r.sent < n && !send())
                r.failed = true;
        }
        if (in.TakeEnded()) {
            const libusb_transfer& t = *in.transfer;
            for (size_t at = 0; at < static_cast<size_t>(std::max(t.actual_length, 0)); at += packet) {
                const size_t k = std::min(packet, static_cast<size_t>(t.actual_length) - at);
                if (k <= 2) continue;
                into.insert(into.end(), in.buffer.begin() + static_cast<std::ptrdiff_t>(at + 2),
                            in.buffer.begin() + static_cast<std::ptrdiff_t>(at + k));
                r.fetched += k - 2;
                moved = true;
            }
            // A transfer that timed out brought nothing; the stall limit decides when to give up.
            if (t.status != LIBUSB_TRANSFER_COMPLETED && t.status != LIBUSB_TRANSFER_TIMED_OUT)
                r.failed = true;
            else if (r.fetched < want && !fetch())
                r.failed = true;
        }
        const uint64_t now = clock.NowMs();
        if (moved)
            stall_at = now + stall_ms;
        else if (now >= stall_at)
            break;
    }
    // Nothing stays in flight: what is still pending is cancelled and waited for.
    for (StreamTransfer* t : {&out, &in})
        if (t->pending) libusb_cancel_transfer(t->transfer);
    for (int round = 0; (out.pending || in.pending) && round < 100; ++round) {
        timeval wait{0, 10000};
        libusb_handle_events_timeout_completed(context_->usb_ctx, &wait, nullptr);
    }
    // A transfer libusb could not end is left to it, with its buffer, rather than freed under it.
    for (auto* owner : {&out_owner, &in_owner}) {
        if ((*owner)->pending) {
            r.failed = true;
            static_cast<void>(owner->release());
        }
    }
    return r;
}

// One chip opened by this process. `info` does not change after opening; everything else is used only
// while `mutex` is held.
struct OpenChip {
    OpenChip(ftdi_context* ctx, UsbDevice device, Clock& clock)
        : context(ctx),
          info(std::move(device)),
          transport(ctx),
          port(transport, clock, KindOfRelease(info.release).pin_chunk) {}
    ~OpenChip() { Release(); }

    void Release() {
        if (!context) return;
        ftdi_usb_close(context);
        ftdi_free(context);
        context = nullptr;
    }

    std::mutex mutex;
    ftdi_context* context;
    const UsbDevice info;
    LibftdiTransport transport;
    SamplePort port;
};

// Reads a string descriptor; index 0 (no string) reads as empty.
bool ReadString(libusb_device_handle* handle, uint8_t index, std::string& out) {
    out.clear();
    if (index == 0) return true;
    unsigned char text[256];
    int n = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
    if (n < 0) return false;
    out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
    return true;
}

void Note(const std::string& text) {
    std::fprintf(stderr, "libftd2xx (libftdi1 bridge): %s\n", text.c_str());
}

// The chip an open handle is on, by name, as the notes give it.
const char* ChipName(const OpenChip& chip) {
    switch (KindOfRelease(chip.info.release).type) {
        case FT_DEVICE_232R:
            return "FT245R";
        case FT_DEVICE_X_SERIES:
            return "FT240X";
        default:
            return "this bridge chip";
    }
}

bool IsXSeries(const OpenChip& chip) {
    return KindOfRelease(chip.info.release).type == FT_DEVICE_X_SERIES;
}

// The EEPROM functions work on the FT245R and the FT-X series.
bool EepromSupported(const OpenChip& chip, const char* function) {
    const FT_DEVICE type = KindOfRelease(chip.info.release).type;
    if (type == FT_DEVICE_232R || type == FT_DEVICE_X_SERIES) return true;
    Note(std::string(function) + ": the EEPROM of " + ChipName(chip) + " (" + chip.info.serial +
         ") is not supported by this library");
    return false;
}

FT_STATUS Refused(FT_STATUS status, const OpenChip& chip, const char* function, const std::string& why) {
    if (status != FT_OK) Note(std::string(function) + " on " + chip.info.serial + ": " + why);
    return status;
}

class Library {
  public:
    ~Library() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [id, chip] : open_) {
            std::lock_guard<std::mutex> chip_lock(chip->mutex);
            chip->Release();
        }
        open_.clear();
        if (usb_) libusb_exit(usb_);
    }

    FT_STATUS CreateList(DWORD* count) {
        if (!count) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<UsbDevice> found;
        FT_STATUS status = Scan(found);
        listed_ = status == FT_OK ? std::move(found) : std::vector<UsbDevice>{};
        *count = static_cast<DWORD>(listed_.size());
        return status;
    }

    FT_STATUS GetList(FT_DEVICE_LIST_INFO_NODE* nodes, DWORD* count) {
        if (!count) return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!nodes && !listed_.empty()) return FT_INVALID_PARAMETER;
        for (size_t i = 0; i < listed_.size(); ++i)
            FillNode(listed_[i], HandleAt(listed_[i].bus, listed_[i].address), nodes[i]);
        *count = static_cast<DWORD>(listed_.size());
        return FT_OK;
    }

    FT_STATUS Open(const char* text, DWORD flags, FT_HANDLE* handle) {
        if (!handle) return FT_INVALID_PARAMETER;
        *handle = nullptr;
        if (!text || (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION))
            return FT_INVALID_PARAMETER;
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<UsbDevice> found;
        if (FT_STATUS status = Scan(found); status != FT_OK) return status;
        const UsbDevice* wanted = nullptr;
        for (const UsbDevice& device : found) {
            if (MatchesOpenRequest(device, text, flags)) {
                wanted = &device;
                break;
            }
        }
        if (!wanted) return FT_DEVICE_NOT_FOUND;
        if (HandleAt(wanted->bus, wanted->address)) return FT_DEVICE_NOT_OPENED;  // already open here

        ftdi_context* context = ftdi_new();
        if (!context) return FT_OTHER_ERROR;  // no USB context could be created
        if (ftdi_usb_open_bus_addr(context, wanted->bus, wanted->address) < 0) {
            ftdi_free(context);
            return FT_DEVICE_NOT_OPENED;  // no permission, claimed elsewhere, or gone
        }
        if (!SameSerial(context, wanted->serial)) {
            ftdi_usb_close(context);
            ftdi_free(context);
            return FT_DEVICE_NOT_FOUND;
        }
        uintptr_t id = next_handle_;
        next_handle_ += kHandleStep;
        open_[id] = std::make_shared<OpenChip>(context, *wanted, clock_);
        *handle = reinterpret_cast<FT_HANDLE>(id);
        return FT_OK;
    }

    FT_STATUS Close(FT_HANDLE handle) {
        std::shared_ptr<OpenChip> chip;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = open_.find(reinterpret_cast<uintptr_t>(handle));
            if (it == open_.end()) return FT_INVALID_HANDLE;
            chip = std::move(it->second);
            open_.erase(it);
        }
        // A call still running on the chip finishes first. The handle is gone either way, also when the
        // chip has been unplugged and the USB close reports an error.
        std::lock_guard<std::mutex> chip_lock(chip->mutex);
        chip->Release();
        return FT_OK;
    }

    std::shared_ptr<OpenChip> Find(FT_HANDLE handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = open_.find(reinterpret_cast<uintptr_t>(handle));
        return it == open_.end() ? nullptr : it->second;
    }

  private:
    static constexpr uintptr_t kHandleStep = 0x10;

    // Lists the attached chips of accepted identities. Called with mutex_ held.
    FT_STATUS Scan(std::vector<UsbDevice>& found) {
        if (!usb_ && libusb_init(&usb_) != 0) {
            usb_ = nullptr;
            return FT_OTHER_ERROR;  // no USB access on this system
        }
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(usb_, &list);
        if (n < 0) return FT_IO_ERROR;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
            if (!IsAccepted(descriptor.idVendor, descriptor.idProduct)) continue;
            UsbDevice device;
            device.vendor = descriptor.idVendor;
            device.product = descriptor.idProduct;
            device.release = descriptor.bcdDevice;
            device.bus = libusb_get_bus_number(list[i]);
            device.address = libusb_get_device_address(list[i]);
            if (auto* entry = OpenAt(device.bus, device.address)) {
                device.strings_read = entry->second->info.strings_read;
                device.serial = entry->second->info.serial;
                device.description = entry->second->info.description;
            } else {
                ReadStrings(list[i], descriptor, device);
            }
            found.push_back(std::move(device));
        }
        libusb_free_device_list(list, 1);
        SortForListing(found);
        return FT_OK;
    }

    static void ReadStrings(libusb_device* usb_device, const libusb_device_descriptor& descriptor,
                            UsbDevice& device) {
        libusb_device_handle* handle = nullptr;
        if (libusb_open(usb_device, &handle) != 0) return;  // listed without strings
        device.strings_read = ReadString(handle, descriptor.iSerialNumber, device.serial) &&
                              ReadString(handle, descriptor.iProduct, device.description);
        if (!device.strings_read) {
            device.serial.clear();
            device.description.clear();
        }
        libusb_close(handle);
    }

    static bool SameSerial(ftdi_context* context, const std::string& serial) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(libusb_get_device(context->usb_dev), &descriptor) != 0) return false;
        std::string read;
        return ReadString(context->usb_dev, descriptor.iSerialNumber, read) && read == serial;
    }

    // This process's open entry for the chip at bus/address, or nullptr.
    const std::pair<const uintptr_t, std::shared_ptr<OpenChip>>* OpenAt(uint8_t bus, uint8_t address) const {
        for (const auto& entry : open_)
            if (entry.second->info.bus == bus && entry.second->info.address == address) return &entry;
        return nullptr;
    }

    FT_HANDLE HandleAt(uint8_t bus, uint8_t address) const {
        auto* entry = OpenAt(bus, address);
        return entry ? reinterpret_cast<FT_HANDLE>(entry->first) : nullptr;
    }

    SystemClock clock_;  // first in, last out: open chips wait on it
    std::mutex mutex_;
    libusb_context* usb_ = nullptr;
    std::vector<UsbDevice> listed_;  // as of the last FT_CreateDeviceInfoList
    std::map<uintptr_t, std::shared_ptr<OpenChip>> open_;
    uintptr_t next_handle_ = 0x10000;
};

Library& Lib() {
    static Library library;
    return library;
}

// Runs `op` on the chip behind `handle` with the chip held.
template <typename Op>
FT_STATUS OnChip(FT_HANDLE handle, Op&& op) {
    std::shared_ptr<OpenChip> chip = Lib().Find(handle);
    if (!chip) return FT_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(chip->mutex);
    if (!chip->context) return FT_INVALID_HANDLE;  // closed meanwhile
    return op(*chip);
}

// The modes the chips know: 0 (reset) or one of the single bits 0x01 to 0x40.
bool IsBitMode(UCHAR mode) {
    return mode == 0 || (mode <= 0x40 && (mode & (mode - 1)) == 0);
}

// Transfer sizes go in whole 64-byte packets, from one packet up to 64 KiB.
unsigned TransferSize(DWORD requested) {
    DWORD size = requested > 65536 ? 65536 : requested;
    return static_cast<unsigned>(size & ~DWORD{63});
}


}  // namespace
}  // namespace vantrel::ftdi

using vantrel::ftdi::Lib;
using vantrel::ftdi::OnChip;
using vantrel::ftdi::OpenChip;

extern "C" {

// Declared from the one list of driver functions, so that a definition below with another signature
// does not compile.
#define VANTREL_FTDI_DECLARE(name, params, args) FT_STATUS name params;
VANTREL_D2XX_FUNCTIONS(VANTREL_FTDI_DECLARE)
VANTREL_D2XX_EXTRA_FUNCTIONS(VANTREL_FTDI_DECLARE)
#undef VANTREL_FTDI_DECLARE

FT_STATUS FT_CreateDeviceInfoList(DWORD* lpdwNumDevs) {
    return Lib().CreateList(lpdwNumDevs);
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest, DWORD* lpdwNumDevs) {
    return Lib().GetList(pDest, lpdwNumDevs);
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, DWORD* lpdwID, char* SerialNumber,
                           char* Description, void* Dummy) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        FT_DEVICE_LIST_INFO_NODE node{};
        vantrel::ftdi::FillNode(chip.info, ftHandle, node);
        if (lpftDevice) *lpftDevice = node.Type;
        if (lpdwID) *lpdwID = node.ID;
        if (SerialNumber) std::memcpy(SerialNumber, node.SerialNumber, sizeof node.SerialNumber);
        if (Description) std::memcpy(Description, node.Description, sizeof node.Description);
        return FT_STATUS{FT_OK};
    });
}

FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    return Lib().Open(static_cast<const char*>(pArg1), Flags, pHandle);
}

FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    return Lib().Close(ftHandle);
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle) {
    return OnChip(ftHandle, [](OpenChip& chip) {
        if (ftdi_usb_reset(chip.context) != 0) return FT_STATUS{FT_IO_ERROR};
        chip.port.Forget();
        return FT_STATUS{FT_OK};
    });
}

FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (!vantrel::ftdi::IsBitMode(ucEnable)) return FT_STATUS{FT_INVALID_PARAMETER};
        if (ftdi_set_bitmode(chip.context, ucMask, ucEnable) != 0) return FT_STATUS{FT_IO_ERROR};
        chip.port.SetSynchronous(ucEnable == FT_BITMODE_SYNC_BITBANG);
        return FT_STATUS{FT_OK};
    });
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE ftHandle, DWORD ulInTransferSize, DWORD ulOutTransferSize) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        unsigned in = vantrel::ftdi::TransferSize(ulInTransferSize);
        unsigned out = vantrel::ftdi::TransferSize(ulOutTransferSize);
        if (in == 0) return FT_STATUS{FT_INVALID_PARAMETER};
        if (ftdi_read_data_set_chunksize(chip.context, in) != 0) return FT_STATUS{FT_INSUFFICIENT_RESOURCES};
        // A transmit size of 0 leaves the write chunk as it is.
        if (out && ftdi_write_data_set_chunksize(chip.context, out) != 0) return FT_STATUS{FT_OTHER_ERROR};
        return FT_STATUS{FT_OK};
    });
}

FT_STATUS FT_SetChars(FT_HANDLE ftHandle, UCHAR EventChar, UCHAR EventCharEnabled, UCHAR ErrorChar,
                      UCHAR ErrorCharEnabled) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (ftdi_set_event_char(chip.context, EventChar, EventCharEnabled) != 0 ||
            ftdi_set_error_char(chip.context, ErrorChar, ErrorCharEnabled) != 0)
            return FT_STATUS{FT_IO_ERROR};
        return FT_STATUS{FT_OK};
    });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, DWORD ReadTimeout, DWORD WriteTimeout) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        chip.port.SetTimeouts(ReadTimeout, WriteTimeout);
        uint32_t write_ms = chip.port.WriteTimeoutMs();
        chip.context->usb_write_timeout = write_ms > INT_MAX ? INT_MAX : static_cast<int>(write_ms);
        return FT_STATUS{FT_OK};
    });
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucLatency) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (ucLatency == 0) return FT_STATUS{FT_INVALID_PARAMETER};
        if (ftdi_set_latency_timer(chip.context, ucLatency) != 0) return FT_STATUS{FT_IO_ERROR};
        chip.transport.SetLinkLatency(ucLatency);
        return FT_STATUS{FT_OK};
    });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, USHORT FlowControl, UCHAR XonChar, UCHAR XoffChar) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        int result;
        switch (FlowControl) {
            case 0x0000:
                result = ftdi_setflowctrl(chip.context, SIO_DISABLE_FLOW_CTRL);
                break;
            case FT_FLOW_RTS_CTS:
                result = ftdi_setflowctrl(chip.context, SIO_RTS_CTS_HS);
                break;
            case 0x0200:
                result = ftdi_setflowctrl(chip.context, SIO_DTR_DSR_HS);
                break;
            case 0x0400:
                result = ftdi_setflowctrl_xonxoff(chip.context, XonChar, XoffChar);
                break;
            default:
                return FT_STATUS{FT_INVALID_PARAMETER};
        }
        return result == 0 ? FT_STATUS{FT_OK} : FT_STATUS{FT_IO_ERROR};
    });
}

FT_STATUS FT_GetStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes, DWORD* dwTxBytes, DWORD* dwEventDWord) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (dwEventDWord) *dwEventDWord = 0;
        return chip.port.Status(dwRxBytes, dwTxBytes);
    });
}

FT_STATUS FT_Purge(FT_HANDLE ftHandle, DWORD Mask) {
    return OnChip(ftHandle, [&](OpenChip& chip) { return chip.port.Purge(Mask); });
}

FT_STATUS FT_CyclePort(FT_HANDLE ftHandle) {
    return OnChip(ftHandle, [](OpenChip& chip) {
        int result = libusb_reset_device(chip.context->usb_dev);
        chip.port.Forget();
        chip.port.SetSynchronous(false);
        // NOT_FOUND: the chip came back as a new device (its descriptors changed); this handle is then
        // stale, and the caller closes it.
        return result == 0 || result == LIBUSB_ERROR_NOT_FOUND ? FT_STATUS{FT_OK} : FT_STATUS{FT_IO_ERROR};
    });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, DWORD BaudRate) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (BaudRate == 0 || BaudRate > INT_MAX) return FT_STATUS{FT_INVALID_BAUD_RATE};
        // libftdi multiplies the rate by four while a bit-bang mode is on; the divisor sent must be the
        // one for the rate asked for, in every mode.
        unsigned char bitbang = chip.context->bitbang_enabled;
        chip.context->bitbang_enabled = 0;
        int result = ftdi_set_baudrate(chip.context, static_cast<int>(BaudRate));
        chip.context->bitbang_enabled = bitbang;
        if (result == -1) return FT_STATUS{FT_INVALID_BAUD_RATE};
        return result == 0 ? FT_STATUS{FT_OK} : FT_STATUS{FT_IO_ERROR};
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite, DWORD* lpdwBytesWritten) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        return chip.port.Write(static_cast<const uint8_t*>(lpBuffer), dwBytesToWrite, lpdwBytesWritten);
    });
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead, DWORD* lpdwBytesReturned) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        return chip.port.Read(static_cast<uint8_t*>(lpBuffer), dwBytesToRead, lpdwBytesReturned);
    });
}

FT_STATUS FT_EEPROM_Program(FT_HANDLE ftHandle, void* eepromData, DWORD eepromDataSize, char* Manufacturer,
                            char* ManufacturerId, char* Description, char* SerialNumber) {
    (void)ManufacturerId;  // not stored in the chip's memory
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (!eepromData) return FT_STATUS{FT_INVALID_PARAMETER};
        if (!vantrel::ftdi::EepromSupported(chip, "FT_EEPROM_Program")) return FT_STATUS{FT_NOT_SUPPORTED};
        if (!vantrel::ftdi::IsXSeries(chip)) {
            // The FT245R is programmed with FT_EE_Program's record.
            vantrel::ftdi::Note("FT_EEPROM_Program: the FT245R takes FT_EE_Program");
            return FT_STATUS{FT_NOT_SUPPORTED};
        }
        std::string why;
        return vantrel::ftdi::Refused(
            vantrel::ftdi::xseries::ProgramChip(chip.transport, eepromData, eepromDataSize, Manufacturer,
                                                Description, SerialNumber, why),
            chip, "FT_EEPROM_Program", why);
    });
}

FT_STATUS FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (!pData) return FT_STATUS{FT_INVALID_PARAMETER};
        if (!vantrel::ftdi::EepromSupported(chip, "FT_EE_Program")) return FT_STATUS{FT_NOT_SUPPORTED};
        if (vantrel::ftdi::IsXSeries(chip)) return FT_STATUS{FT_INVALID_PARAMETER};  // takes FT_EEPROM_Program
        std::string why;
        return vantrel::ftdi::Refused(vantrel::ftdi::ProgramChip(chip.transport, *pData, why), chip,
                                      "FT_EE_Program", why);
    });
}

FT_STATUS FT_EE_UAWrite(FT_HANDLE ftHandle, UCHAR* pucData, DWORD dwDataLen) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (!pucData && dwDataLen) return FT_STATUS{FT_INVALID_PARAMETER};
        if (!vantrel::ftdi::EepromSupported(chip, "FT_EE_UAWrite")) return FT_STATUS{FT_NOT_SUPPORTED};
        std::string why;
        const FT_STATUS s = vantrel::ftdi::IsXSeries(chip)
                                ? vantrel::ftdi::xseries::WriteUserArea(chip.transport, pucData, dwDataLen, why)
                                : vantrel::ftdi::WriteUserArea(chip.transport, pucData, dwDataLen, why);
        return vantrel::ftdi::Refused(s, chip, "FT_EE_UAWrite", why);
    });
}

FT_STATUS FT_EE_UASize(FT_HANDLE ftHandle, DWORD* lpdwSize) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if (!lpdwSize) return FT_STATUS{FT_INVALID_PARAMETER};
        *lpdwSize = 0;
        if (!vantrel::ftdi::EepromSupported(chip, "FT_EE_UASize")) return FT_STATUS{FT_NOT_SUPPORTED};
        std::string why;
        const FT_STATUS s = vantrel::ftdi::IsXSeries(chip)
                                ? vantrel::ftdi::xseries::UserAreaSize(chip.transport, lpdwSize, why)
                                : vantrel::ftdi::UserAreaSize(chip.transport, lpdwSize, why);
        return vantrel::ftdi::Refused(s, chip, "FT_EE_UASize", why);
    });
}

FT_STATUS FT_EE_UARead(FT_HANDLE ftHandle, UCHAR* pucData, DWORD dwDataLen, DWORD* lpdwBytesRead) {
    return OnChip(ftHandle, [&](OpenChip& chip) {
        if ((!pucData && dwDataLen) || !lpdwBytesRead) return FT_STATUS{FT_INVALID_PARAMETER};
        *lpdwBytesRead = 0;
        if (!vantrel::ftdi::EepromSupported(chip, "FT_EE_UARead")) return FT_STATUS{FT_NOT_SUPPORTED};
        std::string why;
        const FT_STATUS s =
            vantrel::ftdi::IsXSeries(chip)
                ? vantrel::ftdi::xseries::ReadUserArea(chip.transport, pucData, dwDataLen, lpdwBytesRead, why)
                : vantrel::ftdi::ReadUserArea(chip.transport, pucData, dwDataLen, lpdwBytesRead, why);
        return vantrel::ftdi::Refused(s, chip, "FT_EE_UARead", why);
    });
}

}  // extern "C"
