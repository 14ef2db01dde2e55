// Bridge chips emulated at the kernel's USB device interface (usbdevfs) with umockdev, so that the
// unchanged USB stack (libusb, libftdi1, our driver library on them) talks to them through real ioctls.
//
// A UsbBus is one umockdev testbed: every chip plugged into it appears in sysfs with its descriptors
// and gets a device node whose ioctls an EmulatedChip answers:
//  - control transfers: the chip maker's vendor requests (reset and purges, modem and flow control,
//    baud divisor, latency timer, bit mode, pin read, modem status, EEPROM word read / write / erase)
//    and the standard string and device descriptor requests;
//  - bulk OUT (endpoint 0x02): the host sends a transfer's bytes in 64-byte packets while the chip's
//    buffer from the host has room (it NAKs the rest), and the transfer ends once all are taken. In
//    synchronous bit-bang mode each byte is clocked onto the pins of the unit behind the chip and
//    leaves one sample, the pins just before the byte is driven. A byte is clocked only when its sample
//    has a place: in the buffer towards the host or in an IN transfer the host keeps pending (the host
//    takes a full packet out of the buffer far faster than the pins fill one). The unit clocks at its
//    own pin rate in real time (the bench's), and its samples are collected as they come;
//  - bulk IN (endpoint 0x81): 64-byte packets, each headed by the two modem status bytes. A full
//    packet goes whenever the chip holds 62 bytes; a part packet (down to the status bytes alone) when
//    the latency timer runs out, counted from the transfer's start or the last packet sent. A short
//    packet or a full buffer ends the transfer;
//  - a port reset makes the chip enumerate again (new device address) when its EEPROM now holds
//    another identity; a chip claimed by another process refuses to be claimed; an unplugged chip
//    leaves sysfs and answers every ioctl with ENODEV.
// The unit behind the chip is the bench's own pin-level model (emulator/bench.h), driven through the
// bench's bit-bang interface: the whole unit (FPGA registers, serial flash, MCU) answers on the pins.
//
// The EEPROM images are built here from the chip maker's published layouts (FT245R: 64 words with the
// checksum over words 0 to 62; FT-X: 128 words, user area 0x24..0x7F outside the checksum, factory
// configuration at 0x80..0x9F), independently of the driver library's own encoder.
//
// Processes: the ioctls of the process that holds the UsbBus are answered in umockdev's own thread;
// that process runs under LD_PRELOAD=libumockdev-preload.so. A child started with the bus's
// environment (UMOCKDEV_DIR and the preload) sees the same chips.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/bench.h"
#include "link/clock.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vantrel::usbtest {

enum class ChipKind { FT245R, FT240X };

struct Identity {
    uint16_t vendor = 0x2E9B;
    uint16_t product = 0x6000;
    std::string manufacturer = "KALVORINE DESIGN";
    std::string description;
    std::string serial;
};

// EEPROM images from the published layouts. FT245R: 128 bytes; FT-X: 256 bytes.
std::vector<uint8_t> Ft245rImage(const Identity& id);
std::vector<uint8_t> Ft240xImage(const Identity& id);
// A fresh chip as it leaves the chip maker (vendor 0403, product 6001 or 6015, its own serial).
std::vector<uint8_t> FreshImage(ChipKind kind, const std::string& serial);
// The identity an image holds (vendor, product and the three strings); empty strings when the
// descriptors do not make sense.
Identity IdentityOf(ChipKind kind, const std::vector<uint8_t>& image);
bool ImageChecksumValid(ChipKind kind, const std::vector<uint8_t>& image);
// Where the layouts put the user area. FT245R: right after the serial string, two bytes for every
// character the three strings leave of 48 (the chip maker's note on the user area), up to the checksum;
// FT-X: the words the checksum leaves out. Nothing when the FT245R's strings make no sense.
struct UserAreaPlace {
    size_t offset = 0, size = 0;
};
std::optional<UserAreaPlace> UserAreaOf(ChipKind kind, const std::vector<uint8_t>& image);

class UsbBus;

class EmulatedChip {
  public:
    ~EmulatedChip();
    ChipKind Kind() const { return kind_; }

    // The identity the chip enumerated with, and its address on the bus.
    Identity Enumerated() const;
    int Address() const;
    std::vector<uint8_t> Eeprom() const;
    void SetEeprom(const std::vector<uint8_t>& image);
    uint8_t LatencyMs() const;
    uint64_t PinBytes() const;
    uint64_t Enumerations() const;

    // Another process holds the chip: claiming its interface fails with EBUSY.
    void SetHeldElsewhere(bool held);
    // Unplugged: gone from sysfs, every ioctl answers ENODEV. Plugged back: enumerates again.
    void Unplug();
    void Replug();
    bool Present() const;
    // Unplugs the chip once this many more bytes have been clocked onto its pins.
    void UnplugAfterPinBytes(uint64_t bytes);
    // Unplugs the chip as soon as `condition` holds for the unit behind it (asked whenever pin bytes
    // move, on the thread that answers the ioctls).
    void UnplugWhen(std::function<bool(emu::Device&)> condition);

    // The unit behind the chip (null for a bare chip). Its state changes on the thread that answers the
    // ioctls; Inspect looks at it (or sets it up) with that thread held off.
    emu::Device* Unit() { return unit_; }
    void Inspect(const std::function<void(emu::Device&)>& look);
    emu::Bench* UnitBench() { return bench_.get(); }

  private:
    friend class UsbBus;
    struct Urb;
    EmulatedChip(UsbBus& bus, ChipKind kind, std::vector<uint8_t> eeprom, std::unique_ptr<emu::Bench> bench,
                 emu::Device* unit);

    static int HandleIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    bool Handle(UMockdevIoctlClient* client);
    static bool Unreadable(UMockdevIoctlClient* client);
    // Under mutex_:
    void Enumerate();
    void Vanish();
    int Control(uint8_t* setup_and_data, int length, int& actual);
    void Clock();
    // Samples the unit has produced for bytes handed to it, into the buffer towards the host.
    void CollectSamples();
    // Purges the unit's queues (FT_PURGE_RX, FT_PURGE_TX, or 0 for none) and counts again what is left.
    void PurgeUnit(DWORD mask);
    // Data bytes the pending IN transfers can still take.
    size_t InRoom() const;
    uint64_t LatencyUs() const;
    // Sends packets into an IN transfer; true when the transfer has ended.
    bool FillIn(Urb& urb, uint64_t now_us);
    void SettlePending();

    UsbBus& bus_;
    const ChipKind kind_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> eeprom_;
    Identity enumerated_;
    std::string syspath_, devnode_;
    std::vector<std::string> attached_;  // every device node this chip has had (answered until the end)
    int address_ = 0;
    uint64_t enumerations_ = 0;
    bool present_ = false;
    bool held_elsewhere_ = false;
    uint64_t unplug_after_ = 0;  // 0: never
    std::function<bool(emu::Device&)> unplug_when_;

    uint8_t latency_ms_ = 16;
    uint8_t bit_mask_ = 0, bit_mode_ = 0;
    std::deque<uint8_t> from_host_, to_host_;
    size_t in_unit_ = 0;  // bytes handed to the unit whose samples have not been collected
    uint64_t pin_bytes_ = 0;
    std::deque<std::shared_ptr<Urb>> pending_in_, pending_out_, done_;

    UMockdevIoctlBase* handler_ = nullptr;
    std::unique_ptr<emu::Bench> bench_;
    emu::Device* unit_ = nullptr;
    FT_HANDLE unit_handle_ = nullptr;
};

class UsbBus {
  public:
    UsbBus();
    ~UsbBus();
    UsbBus(const UsbBus&) = delete;
    UsbBus& operator=(const UsbBus&) = delete;

    // A chip with this EEPROM and, unless `unit_serial` is empty, the bench unit of that serial behind
    // it (its catalogue defaults: firmware in its flash, MCU where the model has one).
    EmulatedChip& Plug(ChipKind kind, std::vector<uint8_t> eeprom, const std::string& unit_serial = "");
    // The same with the unit set up as `unit` says (its serial, firmware, flash timing...); the chip
    // type is the one plugged.
    EmulatedChip& Plug(ChipKind kind, std::vector<uint8_t> eeprom, emu::DeviceConfig unit);
    // UMOCKDEV_DIR of the testbed (for a child process).
    std::string Root() const;

  private:
    friend class EmulatedChip;
    UMockdevTestbed* testbed_;
    SystemClock clock_;
    int next_address_ = 2;
    int next_port_ = 1;
    std::vector<std::unique_ptr<EmulatedChip>> chips_;
};

}  // namespace vantrel::usbtest
