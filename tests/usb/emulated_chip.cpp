#include "emulated_chip.h"

#include <errno.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vantrel::usbtest {

namespace {

// --- EEPROM images from the published layouts -------------------------------------------------------

// The checksum both chip families use: start at 0xAAAA; for each word, XOR it in and rotate left by
// one. `skip_first`..`skip_end` (words) are left out (the FT-X user area).
uint16_t LayoutChecksum(const std::vector<uint8_t>& m, size_t words, size_t skip_first, size_t skip_end) {
    uint16_t c = 0xAAAA;
    for (size_t i = 0; i + 1 < words; ++i) {
        if (i >= skip_first && i < skip_end) continue;
        c ^= static_cast<uint16_t>(m[2 * i] | (m[2 * i + 1] << 8));
        c = static_cast<uint16_t>((c << 1) | (c >> 15));
    }
    return c;
}

struct Layout {
    size_t bytes, strings_at, pointer_flag, skip_first, skip_end;
};
constexpr Layout kR{128, 0x18, 0x80, 0, 0};
constexpr Layout kX{256, 0xA0, 0x00, 0x12, 0x40};
const Layout& LayoutOf(ChipKind kind) { return kind == ChipKind::FT245R ? kR : kX; }

void Seal(ChipKind kind, std::vector<uint8_t>& m) {
    const Layout& l = LayoutOf(kind);
    const uint16_t c = LayoutChecksum(m, l.bytes / 2, l.skip_first, l.skip_end);
    m[l.bytes - 2] = static_cast<uint8_t>(c & 0xFF);
    m[l.bytes - 1] = static_cast<uint8_t>(c >> 8);
}

void PutStrings(ChipKind kind, std::vector<uint8_t>& m, const Identity& id) {
    const Layout& l = LayoutOf(kind);
    size_t at = l.strings_at;
    const std::string* texts[] = {&id.manufacturer, &id.description, &id.serial};
    for (size_t n = 0; n < 3; ++n) {
        const size_t length = 2 + 2 * texts[n]->size();
        if (at + length > l.bytes - 2) throw std::invalid_argument("strings do not fit the EEPROM");
        m[0x0E + 2 * n] = static_cast<uint8_t>(l.pointer_flag | at);
        m[0x0F + 2 * n] = static_cast<uint8_t>(length);
        m[at] = static_cast<uint8_t>(length);
        m[at + 1] = 0x03;
        for (size_t i = 0; i < texts[n]->size(); ++i) m[at + 2 + 2 * i] = static_cast<uint8_t>((*texts[n])[i]);
        at += length;
    }
}

void PutIds(std::vector<uint8_t>& m, const Identity& id) {
    m[0x02] = id.vendor & 0xFF, m[0x03] = id.vendor >> 8;
    m[0x04] = id.product & 0xFF, m[0x05] = id.product >> 8;
}

}  // namespace

std::vector<uint8_t> Ft245rImage(const Identity& id) {
    std::vector<uint8_t> m(128, 0);
    m[0x00] = 0x09;  // FT245R, D2XX driver
    m[0x01] = 0x40;  // endpoint size
    PutIds(m, id);
    m[0x06] = 0x00, m[0x07] = 0x06;  // release 6.00
    m[0x08] = 0xC0;                  // self powered
    m[0x09] = 0x00;
    m[0x0A] = 0x08;  // serial number enabled
    m[0x0C] = 0x00, m[0x0D] = 0x02;
    m[0x14] = 0x23, m[0x15] = 0x10, m[0x16] = 0x05;
    PutStrings(ChipKind::FT245R, m, id);
    Seal(ChipKind::FT245R, m);
    return m;
}

std::vector<uint8_t> Ft240xImage(const Identity& id) {
    std::vector<uint8_t> m(256, 0);
    PutIds(m, id);
    m[0x06] = 0x00, m[0x07] = 0x10;  // release 10.00
    m[0x08] = 0xC0;
    m[0x0A] = 0x08;
    m[0x0C] = 0x11;  // 8 mA data bus and CBUS drive
    m[0x1F] = 17;    // CBUS5: VBUS sense
    for (size_t i = 0x80; i < 0xA0; ++i) m[i] = static_cast<uint8_t>(0x5A ^ i);  // factory configuration
    PutStrings(ChipKind::FT240X, m, id);
    Seal(ChipKind::FT240X, m);
    return m;
}

std::vector<uint8_t> FreshImage(ChipKind kind, const std::string& serial) {
    Identity id;
    id.vendor = 0x0403;
    id.manufacturer = "FTDI";
    id.serial = serial;
    if (kind == ChipKind::FT245R) {
        id.product = 0x6001;
        id.description = "FT245R USB FIFO";
        std::vector<uint8_t> m = Ft245rImage(id);
        m[0x08] = 0xA0, m[0x09] = 0x2D;  // bus powered, 90 mA
        Seal(kind, m);
        return m;
    }
    id.product = 0x6015;
    id.description = "FT240X USB FIFO";
    std::vector<uint8_t> m = Ft240xImage(id);
    m[0x08] = 0x80, m[0x09] = 0x2D, m[0x0C] = 0x00, m[0x1F] = 0;
    Seal(kind, m);
    return m;
}

Identity IdentityOf(ChipKind kind, const std::vector<uint8_t>& m) {
    const Layout& l = LayoutOf(kind);
    Identity id;
    id.vendor = static_cast<uint16_t>(m[0x02] | (m[0x03] << 8));
    id.product = static_cast<uint16_t>(m[0x04] | (m[0x05] << 8));
    std::string* texts[] = {&id.manufacturer, &id.description, &id.serial};
    for (size_t n = 0; n < 3; ++n) {
        texts[n]->clear();
        const size_t at = m[0x0E + 2 * n] & (l.pointer_flag ? 0x7F : 0xFF), length = m[0x0F + 2 * n];
        if (at < l.strings_at || length < 2 || at + length > l.bytes - 2 || m[at] != length) continue;
        for (size_t i = at + 2; i + 1 < at + length; i += 2) *texts[n] += static_cast<char>(m[i]);
    }
    return id;
}

std::optional<UserAreaPlace> UserAreaOf(ChipKind kind, const std::vector<uint8_t>& m) {
    const Layout& l = LayoutOf(kind);
    if (kind == ChipKind::FT240X) return UserAreaPlace{2 * l.skip_first, 2 * (l.skip_end - l.skip_first)};
    size_t characters = 0, end = 0;
    for (size_t n = 0; n < 3; ++n) {
        const size_t at = m[0x0E + 2 * n] & 0x7F, length = m[0x0F + 2 * n];
        if (!(m[0x0E + 2 * n] & 0x80) || at < l.strings_at || length < 2 || at + length > l.bytes - 2)
            return std::nullopt;
        characters += (length - 2) / 2;
        end = at + length;
    }
    return UserAreaPlace{end, std::min(characters < 48 ? (48 - characters) * 2 : 0, l.bytes - 2 - end)};
}

bool ImageChecksumValid(ChipKind kind, const std::vector<uint8_t>& m) {
    const Layout& l = LayoutOf(kind);
    return LayoutChecksum(m, l.bytes / 2, l.skip_first, l.skip_end) ==
           static_cast<uint16_t>(m[l.bytes - 2] | (m[l.bytes - 1] << 8));
}

// --- the chip at usbdevfs --------------------------------------------------------------------------

namespace {

constexpr uint8_t kStatus0 = 0x01, kStatus1 = 0x60;  // modem status bytes heading every IN packet
constexpr size_t kPacket = 64;

struct Buffers {
    size_t from_host, to_host;
};
Buffers BuffersOf(ChipKind kind) { return kind == ChipKind::FT245R ? Buffers{256, 128} : Buffers{512, 512}; }

uint64_t NowUs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

}  // namespace

struct EmulatedChip::Urb {
    UMockdevIoctlData* urb = nullptr;
    UMockdevIoctlData* buffer = nullptr;
    uint64_t deadline_us = 0;  // IN: when the latency timer runs out
    size_t progress = 0;  // OUT: bytes the chip has taken; IN: bytes sent into the buffer (status included)
    int status = 0;
    int actual = 0;
    ~Urb() {
        if (buffer) umockdev_ioctl_data_unref(buffer);
        if (urb) umockdev_ioctl_data_unref(urb);
    }
    usbdevfs_urb* Header() { return reinterpret_cast<usbdevfs_urb*>(urb->data); }
};

EmulatedChip::EmulatedChip(UsbBus& bus, ChipKind kind, std::vector<uint8_t> eeprom, std::unique_ptr<emu::Bench> bench,
                           emu::Device* unit)
    : bus_(bus), kind_(kind), eeprom_(std::move(eeprom)), bench_(std::move(bench)), unit_(unit) {
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedChip::HandleIoctl), this);
    if (unit_) {
        std::string serial = unit_->Serial();
        if (bench_->FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &unit_handle_) != FT_OK)
            throw std::runtime_error("the bench unit behind the chip does not open");
        // Reads of the unit's samples take what it has clocked so far and never wait: the unit clocks
        // in real time while the chip goes on answering ioctls.
        bench_->FT_SetTimeouts(unit_handle_, 0, 5000);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Enumerate();
}

EmulatedChip::~EmulatedChip() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Vanish();
    }
    // No ioctl reaches this object once it is gone.
    for (const std::string& node : attached_) umockdev_testbed_detach_ioctl(bus_.testbed_, node.c_str(), nullptr);
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
    if (unit_handle_) bench_->FT_Close(unit_handle_);
}

int EmulatedChip::HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    return static_cast<EmulatedChip*>(self)->Handle(client);
}

// The calling process's memory could not be read (it is ending, killed in the middle of the call).
bool EmulatedChip::Unreadable(UMockdevIoctlClient* client) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return true;
}

void EmulatedChip::Enumerate() {
    enumerated_ = IdentityOf(kind_, eeprom_);
    address_ = bus_.next_address_++;
    const int port = bus_.next_port_++;
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", address_);
    devnode_ = node;
    syspath_ = "/sys/devices/usb1/1-" + std::to_string(port);
    const uint16_t release = kind_ == ChipKind::FT245R ? 0x0600 : 0x1000;
    const uint8_t power = eeprom_[0x09], attributes = eeprom_[0x08];
    const bool serial_on = (eeprom_[0x0A] & 0x08) != 0;
    const std::vector<uint8_t> descriptors = {
        // device
        0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, uint8_t(enumerated_.vendor & 0xFF),
        uint8_t(enumerated_.vendor >> 8), uint8_t(enumerated_.product & 0xFF), uint8_t(enumerated_.product >> 8),
        uint8_t(release & 0xFF), uint8_t(release >> 8), 0x01, 0x02, uint8_t(serial_on ? 0x03 : 0x00), 0x01,
        // configuration, interface, two bulk endpoints
        0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, attributes, power,
        0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x02,
        0x07, 0x05, 0x81, 0x02, 0x40, 0x00, 0x00,
        0x07, 0x05, 0x02, 0x02, 0x40, 0x00, 0x00};
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(bus_.testbed_, devnode_.c_str(), handler_, &error)) {
        std::string what = error ? error->message : "?";
        if (error) g_error_free(error);
        throw std::runtime_error("umockdev: no ioctl handler for " + devnode_ + ": " + what);
    }
    attached_.push_back(devnode_);
    char text[2048];
    std::snprintf(text, sizeof text,
                  "P: /devices/usb1/1-%d\nN: bus/usb/001/%03d\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
                  "E: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM=%03d\nE: DEVNAME=/dev/bus/usb/001/%03d\n"
                  "E: PRODUCT=%x/%x/%x\nA: busnum=1\\n\nA: devnum=%d\\n\nA: bConfigurationValue=1\\n\n"
                  "A: speed=12\\n\nH: descriptors=%s\n",
                  port, address_, address_, address_, enumerated_.vendor, enumerated_.product, release, address_,
                  Hex(descriptors).c_str());
    if (!umockdev_testbed_add_from_string(bus_.testbed_, text, &error)) {
        std::string what = error ? error->message : "?";
        if (error) g_error_free(error);
        throw std::runtime_error("umockdev: cannot add the chip: " + what);
    }
    present_ = true;
    ++enumerations_;
}

void EmulatedChip::Vanish() {
    if (!present_) return;
    present_ = false;
    umockdev_testbed_uevent(bus_.testbed_, syspath_.c_str(), "remove");
    umockdev_testbed_remove_device(bus_.testbed_, syspath_.c_str());
    // Transfers in flight end with the device, with what they had moved.
    for (auto* queue : {&pending_in_, &pending_out_}) {
        for (auto& urb : *queue) {
            urb->status = -ENODEV;
            urb->actual = static_cast<int>(urb->progress);
            done_.push_back(urb);
        }
        queue->clear();
    }
    from_host_.clear();
    to_host_.clear();
    PurgeUnit(FT_PURGE_RX | FT_PURGE_TX);
}

void EmulatedChip::PurgeUnit(DWORD mask) {
    if (!unit_handle_) return;
    bench_->FT_Purge(unit_handle_, mask);
    DWORD rx = 0, tx = 0, events = 0;
    bench_->FT_GetStatus(unit_handle_, &rx, &tx, &events);
    in_unit_ = rx + tx;
}

bool EmulatedChip::Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard<std::mutex> lock(mutex_);
    const bool this_node = present_ && devnode_ == umockdev_ioctl_client_get_devnode(client);
    // Transfers of a vanished device can still be reaped (with their error); nothing else is answered.
    if (!this_node && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
            if (!d) return Unreadable(client);
            *reinterpret_cast<uint32_t*>(d->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                    USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
            umockdev_ioctl_data_unref(d);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM:  // (libusb's claim again after a port reset)
            umockdev_ioctl_client_complete(client, held_elsewhere_ ? -1 : 0, held_elsewhere_ ? EBUSY : 0);
            return true;
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:  // no kernel driver is bound to the chip
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            return true;
        case USBDEVFS_RESET: {
            // A port reset: the chip starts afresh; with another identity in its EEPROM it enumerates
            // again at a new address and this node is gone.
            latency_ms_ = 16;
            bit_mode_ = bit_mask_ = 0;
            if (unit_handle_) bench_->FT_SetBitMode(unit_handle_, 0, 0);
            PurgeUnit(FT_PURGE_RX | FT_PURGE_TX);
            const Identity now = IdentityOf(kind_, eeprom_);
            if (now.vendor != enumerated_.vendor || now.product != enumerated_.product ||
                now.serial != enumerated_.serial || now.description != enumerated_.description ||
                now.manufacturer != enumerated_.manufacturer) {
                Vanish();
                Enumerate();
                umockdev_ioctl_client_complete(client, -1, ENODEV);
            } else {
                from_host_.clear();
                to_host_.clear();
                umockdev_ioctl_client_complete(client, 0, 0);
            }
            return true;
        }
        case USBDEVFS_SUBMITURB: {
            auto urb = std::make_shared<Urb>();
            urb->urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
            if (!urb->urb) return Unreadable(client);
            usbdevfs_urb* h = urb->Header();
            urb->buffer = umockdev_ioctl_data_resolve(urb->urb, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                      static_cast<gsize>(h->buffer_length), nullptr);
            if (!urb->buffer) return Unreadable(client);
            if (h->type == USBDEVFS_URB_TYPE_CONTROL) {
                urb->status = Control(reinterpret_cast<uint8_t*>(urb->buffer->data), h->buffer_length, urb->actual);
                done_.push_back(urb);
            } else if (h->type == USBDEVFS_URB_TYPE_BULK && h->endpoint == 0x02) {
                pending_out_.push_back(urb);
            } else if (h->type == USBDEVFS_URB_TYPE_BULK && h->endpoint == 0x81) {
                urb->deadline_us = NowUs() + LatencyUs();
                pending_in_.push_back(urb);
            } else {
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return true;
            }
            SettlePending();
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: {
            SettlePending();
            if (done_.empty()) {
                umockdev_ioctl_client_complete(client, -1, present_ ? EAGAIN : ENODEV);
                return true;
            }
            std::shared_ptr<Urb> urb = done_.front();
            done_.pop_front();
            urb->Header()->status = urb->status;
            urb->Header()->actual_length = urb->actual;
            UMockdevIoctlData* ptr = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
            if (!ptr) {
                done_.push_front(urb);  // reaped by a later call, if the process is still there
                return Unreadable(client);
            }
            umockdev_ioctl_data_set_ptr(ptr, 0, urb->urb);
            umockdev_ioctl_data_unref(ptr);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_DISCARDURB: {
            const gulong address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
            for (auto* queue : {&pending_in_, &pending_out_}) {
                for (auto it = queue->begin(); it != queue->end(); ++it) {
                    if ((*it)->urb->client_addr != address) continue;
                    (*it)->status = -ENOENT;
                    (*it)->actual = 0;
                    done_.push_back(*it);
                    queue->erase(it);
                    umockdev_ioctl_client_complete(client, 0, 0);
                    return true;
                }
            }
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return true;
        }
        default:
            std::fprintf(stderr, "emulated chip: ioctl 0x%lx not answered\n", request);
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return true;
    }
}

int EmulatedChip::Control(uint8_t* b, int length, int& actual) {
    actual = 0;
    if (length < 8) return -EINVAL;
    const uint8_t type = b[0], request = b[1];
    const uint16_t value = static_cast<uint16_t>(b[2] | (b[3] << 8));
    const uint16_t index = static_cast<uint16_t>(b[4] | (b[5] << 8));
    const uint16_t wanted = static_cast<uint16_t>(b[6] | (b[7] << 8));
    uint8_t* data = b + 8;
    const size_t words = eeprom_.size() / 2;
    auto answer = [&](const std::vector<uint8_t>& bytes) {
        actual = static_cast<int>(std::min<size_t>({bytes.size(), wanted, size_t(length - 8)}));
        std::memcpy(data, bytes.data(), static_cast<size_t>(actual));
        return 0;
    };
    if (type == 0x80 && request == 0x06) {  // GET_DESCRIPTOR
        const uint8_t kind = value >> 8, n = value & 0xFF;
        if (kind == 0x03) {
            if (n == 0) return answer({4, 3, 0x09, 0x04});
            const std::string* texts[] = {&enumerated_.manufacturer, &enumerated_.description, &enumerated_.serial};
            if (n > 3) return -EPIPE;
            std::vector<uint8_t> d = {uint8_t(2 + 2 * texts[n - 1]->size()), 3};
            for (char c : *texts[n - 1]) d.push_back(uint8_t(c)), d.push_back(0);
            return answer(d);
        }
        return -EPIPE;
    }
    if (type == 0x40) {  // vendor, host to chip
        switch (request) {
            case 0x00:  // reset / purge; bytes the unit has not clocked yet are still the chip's
                if (value == 0 || value == 1) to_host_.clear(), PurgeUnit(FT_PURGE_RX);
                if (value == 0 || value == 2) from_host_.clear(), PurgeUnit(FT_PURGE_TX);
                return 0;
            case 0x09:
                latency_ms_ = static_cast<uint8_t>(value & 0xFF);
                return 0;
            case 0x0B:
                bit_mask_ = value & 0xFF;
                bit_mode_ = static_cast<uint8_t>(value >> 8);
                if (unit_handle_ && (bit_mode_ == 0 || bit_mode_ == 4)) {
                    bench_->FT_SetBitMode(unit_handle_, bit_mask_, bit_mode_);
                    PurgeUnit(0);
                }
                return 0;
            case 0x91: {  // EEPROM word write
                const size_t word = index % words;
                if (kind_ == ChipKind::FT240X && word >= 0x40 && word < 0x50) return 0;  // factory area
                eeprom_[2 * word] = value & 0xFF;
                eeprom_[2 * word + 1] = value >> 8;
                return 0;
            }
            case 0x92:
                std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
                return 0;
            case 0x01: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07:
                return 0;
            default:
                return -EPIPE;
        }
    }
    if (type == 0xC0) {  // vendor, chip to host
        switch (request) {
            case 0x05: return answer({kStatus0, kStatus1});
            case 0x0A: return answer({latency_ms_});
            case 0x0C: return answer({uint8_t(unit_ ? unit_->PinLevels() : 0xFF)});
            case 0x90: {
                const size_t word = index % words;
                return answer({eeprom_[2 * word], eeprom_[2 * word + 1]});
            }
            default: return -EPIPE;
        }
    }
    return -EPIPE;
}

uint64_t EmulatedChip::LatencyUs() const {
    return uint64_t{latency_ms_} * 1000;
}

size_t EmulatedChip::InRoom() const {
    size_t room = 0;
    for (const auto& urb : pending_in_) {
        const size_t left = static_cast<size_t>(urb->Header()->buffer_length) - urb->progress;
        room += left / kPacket * (kPacket - 2) + (left % kPacket > 2 ? left % kPacket - 2 : 0);
    }
    return room;
}

void EmulatedChip::CollectSamples() {
    if (!unit_handle_ || in_unit_ == 0) return;
    std::vector<uint8_t> samples(in_unit_);
    DWORD got = 0;
    bench_->FT_Read(unit_handle_, samples.data(), static_cast<DWORD>(samples.size()), &got);
    to_host_.insert(to_host_.end(), samples.begin(), samples.begin() + got);
    in_unit_ -= got;
}

void EmulatedChip::Clock() {
    const Buffers buffers = BuffersOf(kind_);
    if (!present_) return;
    if (bit_mode_ != 4) {  // nothing on the board reads the FIFO, and no samples come back
        from_host_.clear();
        return;
    }
    CollectSamples();
    // A byte is clocked onto the pins only when its sample has a place: in the buffer towards the host,
    // or in an IN transfer the host keeps polling (it takes each packet as soon as it is full, far
    // faster than the pins fill one).
    const size_t places = buffers.to_host + InRoom(), used = to_host_.size() + in_unit_;
    size_t n = std::min(from_host_.size(), places > used ? places - used : 0);
    if (unplug_after_) n = std::min<size_t>(n, unplug_after_);
    if (n > 0) {
        std::vector<uint8_t> bytes(from_host_.begin(), from_host_.begin() + static_cast<std::ptrdiff_t>(n));
        from_host_.erase(from_host_.begin(), from_host_.begin() + static_cast<std::ptrdiff_t>(n));
        if (unit_handle_) {
            // The unit clocks them at its own pin rate; their samples are collected as they come.
            DWORD taken = 0;
            bench_->FT_Write(unit_handle_, bytes.data(), static_cast<DWORD>(n), &taken);
            in_unit_ += taken;
            CollectSamples();
        } else {
            to_host_.insert(to_host_.end(), n, 0xFF);
        }
        pin_bytes_ += n;
    }
    if ((unplug_after_ && (unplug_after_ -= std::min<uint64_t>(unplug_after_, n)) == 0) ||
        (unplug_when_ && unit_ && unplug_when_(*unit_))) {
        unplug_after_ = 0;
        unplug_when_ = nullptr;
        Vanish();
    }
}

bool EmulatedChip::FillIn(Urb& urb, uint64_t now) {
    const size_t room = static_cast<size_t>(urb.Header()->buffer_length);
    auto* out = reinterpret_cast<uint8_t*>(urb.buffer->data);
    // Packets go into the transfer while the chip has a full packet's worth; a part packet (down to the
    // status bytes alone) goes when the latency timer runs out, which starts again with every packet.
    // A short packet, or a full buffer, ends the transfer.
    while (urb.progress + 2 <= room) {
        const size_t fits = std::min(kPacket, room - urb.progress) - 2;
        const bool full = to_host_.size() >= fits;
        if (!full && now < urb.deadline_us) return false;
        const size_t take = std::min(fits, to_host_.size());
        out[urb.progress] = kStatus0;
        out[urb.progress + 1] = kStatus1;
        std::copy_n(to_host_.begin(), take, out + urb.progress + 2);
        to_host_.erase(to_host_.begin(), to_host_.begin() + static_cast<std::ptrdiff_t>(take));
        urb.progress += 2 + take;
        urb.deadline_us = now + LatencyUs();
        if (take < kPacket - 2) break;  // a short packet ends the transfer
    }
    urb.actual = static_cast<int>(urb.progress);
    urb.status = 0;
    return true;
}

void EmulatedChip::SettlePending() {
    const Buffers buffers = BuffersOf(kind_);
    for (bool progress = true; progress && present_;) {
        progress = false;
        // Bulk OUT: the host sends a packet whenever the buffer from the host has room for it (the chip
        // NAKs it otherwise); the transfer ends once all its bytes are taken.
        while (!pending_out_.empty() && present_) {
            Urb& urb = *pending_out_.front();
            const size_t length = static_cast<size_t>(urb.Header()->buffer_length);
            const size_t left = length - urb.progress, room = buffers.from_host - from_host_.size();
            size_t take = std::min(left, room - room % kPacket);
            if (take == 0 && left <= room) take = left;  // the transfer's last, short packet
            if (take == 0 && left > 0) break;
            const auto* in = reinterpret_cast<const uint8_t*>(urb.buffer->data) + urb.progress;
            from_host_.insert(from_host_.end(), in, in + take);
            urb.progress += take;
            progress = progress || take > 0;
            if (urb.progress == length) {
                urb.actual = static_cast<int>(length);
                done_.push_back(pending_out_.front());
                pending_out_.pop_front();
                progress = true;
            }
            Clock();
        }
        Clock();
        const uint64_t now = NowUs();
        while (!pending_in_.empty() && present_) {
            const size_t before = pending_in_.front()->progress;
            const bool ended = FillIn(*pending_in_.front(), now);
            progress = progress || pending_in_.front()->progress != before;
            if (!ended) break;
            done_.push_back(pending_in_.front());
            pending_in_.pop_front();
            progress = true;
        }
    }
}

Identity EmulatedChip::Enumerated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enumerated_;
}
int EmulatedChip::Address() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return address_;
}
std::vector<uint8_t> EmulatedChip::Eeprom() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return eeprom_;
}
void EmulatedChip::SetEeprom(const std::vector<uint8_t>& image) {
    std::lock_guard<std::mutex> lock(mutex_);
    eeprom_ = image;
}
uint8_t EmulatedChip::LatencyMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latency_ms_;
}
uint64_t EmulatedChip::PinBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pin_bytes_;
}
uint64_t EmulatedChip::Enumerations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enumerations_;
}
void EmulatedChip::SetHeldElsewhere(bool held) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_elsewhere_ = held;
}
void EmulatedChip::Unplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    Vanish();
}
void EmulatedChip::Replug() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) Enumerate();
}
bool EmulatedChip::Present() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return present_;
}
void EmulatedChip::UnplugAfterPinBytes(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    unplug_after_ = bytes;
}
void EmulatedChip::Inspect(const std::function<void(emu::Device&)>& look) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unit_) look(*unit_);
}
void EmulatedChip::UnplugWhen(std::function<bool(emu::Device&)> condition) {
    std::lock_guard<std::mutex> lock(mutex_);
    unplug_when_ = std::move(condition);
}

UsbBus::UsbBus() : testbed_(umockdev_testbed_new()) {
    if (!testbed_) throw std::runtime_error("umockdev: no testbed");
}

UsbBus::~UsbBus() {
    chips_.clear();
    g_object_unref(testbed_);
}

EmulatedChip& UsbBus::Plug(ChipKind kind, std::vector<uint8_t> eeprom, const std::string& unit_serial) {
    if (unit_serial.empty()) {
        chips_.push_back(std::unique_ptr<EmulatedChip>(
            new EmulatedChip(*this, kind, std::move(eeprom), nullptr, nullptr)));
        return *chips_.back();
    }
    emu::DeviceConfig config;
    config.serial = unit_serial;
    return Plug(kind, std::move(eeprom), std::move(config));
}

EmulatedChip& UsbBus::Plug(ChipKind kind, std::vector<uint8_t> eeprom, emu::DeviceConfig config) {
    auto bench = std::make_unique<emu::Bench>(clock_);
    config.chip = kind == ChipKind::FT245R ? emu::ChipType::FT245R : emu::ChipType::FT240X;
    emu::Device* unit = &bench->AddDevice(config);
    chips_.push_back(std::unique_ptr<EmulatedChip>(new EmulatedChip(*this, kind, std::move(eeprom), std::move(bench), unit)));
    return *chips_.back();
}

std::string UsbBus::Root() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string r = root;
    g_free(root);
    return r;
}

}  // namespace vantrel::usbtest
