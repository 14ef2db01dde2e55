// Bridge chips emulated at the kernel's USB device interface (usbdevfs) with umockdev, so that the
// unchanged USB stack (libusb, libftdi1, our driver library on them) talks to them through real ioctls.
//
// A UsbBus is one umockdev testbed: every chip plugged into it appears in sysfs with its descriptors
// and gets a device node whose ioctls an EmulatedChip answers:
//  - control transfers: the chip maker's vendor requests (reset and purges, modem and flow control,
//    baud divisor, latency timer, bit mode, pin read, modem status, EEPROM word read / write / erase)
//    and the standard string and device descriptor requests;
//  - bulk OUT (endpoint 0x02): bytes into the chip's buffer from the host; in synchronous bit-bang
//    mode each byte is clocked onto the pins of the unit behind the chip and leaves one sample, the
//    pins just before the byte is driven, in the buffer towards the host. Clocking stops while that
//    buffer is full, and an OUT transfer that does not fit into the buffer from the host waits;
//  - bulk IN (endpoint 0x81): 64-byte packets, each headed by the two modem status bytes; a transfer
//    with nothing to send completes with the status bytes alone when the latency timer runs out;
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
#include <memory>
#include <mutex>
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

    // The unit behind the chip (null for a bare chip).
    emu::Device* Unit() { return unit_; }
    emu::Bench* UnitBench() { return bench_.get(); }

  private:
    friend class UsbBus;
    struct Urb;
    EmulatedChip(UsbBus& bus, ChipKind kind, std::vector<uint8_t> eeprom, std::unique_ptr<emu::Bench> bench,
                 emu::Device* unit);

    static int HandleIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    bool Handle(UMockdevIoctlClient* client);
    // Under mutex_:
    void Enumerate();
    void Vanish();
    int Control(uint8_t* setup_and_data, int length, int& actual);
    void BulkOut(const uint8_t* data, int length);
    void Clock();
    bool FillIn(Urb& urb, bool deadline_passed);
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

    uint8_t latency_ms_ = 16;
    uint8_t bit_mask_ = 0, bit_mode_ = 0;
    std::deque<uint8_t> from_host_, to_host_;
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
