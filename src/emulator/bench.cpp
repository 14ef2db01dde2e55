#include "emulator/bench.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "emulator/bench_eeprom.h"
#include "emulator/parts/board.h"
#include "firmware/catalogue.h"
#include "firmware/device_table.h"

namespace vantrel::emu {

// ---------------------------------------------------------------------------------------------------
// Defaults derived from the device code.

namespace {

std::string_view CodeOf(std::string_view serial) {
    return serial.substr(0, std::min<size_t>(3, serial.size()));
}

// Text into a fixed driver field: at most size - 1 characters and a terminating zero.
void CopyField(char* dest, size_t size, const std::string& text) {
    if (!dest || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(dest, text.data(), n);
    std::memset(dest + n, 0, size - n);
}

constexpr uint8_t kModeReset = FT_BITMODE_RESET;
constexpr uint8_t kModeSyncBitbang = FT_BITMODE_SYNC_BITBANG;
constexpr uint32_t kMaxBaud = 3000000;
constexpr size_t kCaptureLimit = size_t{64} << 20;  // in-memory capture stops growing here

}  // namespace

Family FamilyOfCode(std::string_view code) {
    const DeviceRow* row = FindExactCode(code);
    return row ? row->family : PanelFamily::None;
}

BusVariant BusOfCode(std::string_view code) {
    const DeviceRow* row = code.size() == 3 ? FindDevice(code) : nullptr;
    if (!row) return BusVariant::None;
    return row->bus == BusKind::FourLine ? BusVariant::FourLine : BusVariant::TwoWire;
}

ChipType ChipOfCode(std::string_view code) {
    const DeviceRow* row = FindExactCode(code);
    return row ? row->chip : BridgeChip::FT245R;
}

std::optional<std::string> ModelNameOfCode(std::string_view code) {
    if (auto row = FindDeviceCode(code)) return std::string(DEVICE_CODE_TABLE[*row].model_name);
    return std::nullopt;
}

std::optional<FirmwareVersion> LatestFirmwareOfCode(std::string_view code) {
    if (auto row = FindDeviceCode(code)) {
        const FIRMWARE_TYPE& fw = FirmwareOfRow(*row);
        return FirmwareVersion{uint16_t(fw.fw_major), uint16_t(fw.fw_minor)};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------
// Device

Device::Device(Bench& bench, const DeviceConfig& config, uint32_t loc_id)
    : bench_(bench), key_(config.serial), loc_id_(loc_id) {
    std::string_view code = CodeOf(config.serial);
    id_.serial = config.serial;
    id_.description = config.description.value_or(ModelNameOfCode(code).value_or(""));
    id_.vendor_id = config.vendor_id;
    id_.product_id = config.product_id;
    pending_ = id_;
    // A chip with the chip maker's own identity is known by its product id; a unit by its code.
    if (config.vendor_id == 0x0403 && (config.product_id == 0x6001 || config.product_id == 0x6015))
        chip_ = config.chip.value_or(config.product_id == 0x6015 ? ChipType::FT240X : ChipType::FT245R);
    else
        chip_ = config.chip.value_or(ChipOfCode(code));
    reenumeration_us_ = uint64_t{config.reenumeration_ms} * 1000;
    pin_rate_ = config.pin_bytes_per_second.value_or(0);
    access_denied_ = config.access_denied;

    BusVariant bus = config.bus.value_or(BusOfCode(code));
    Family family = config.family.value_or(FamilyOfCode(code));
    pins_ = PinBus(config.pull_ups.value_or(bus == BusVariant::TwoWire ? pins::two_wire::kPullUps : pins::kAll));

    user_area_.assign(std::max<uint32_t>(config.user_area_size, 16), 0);
    for (size_t i = 0; i < config.custom_name.size() && i < 16; ++i)
        user_area_[i] = uint8_t(config.custom_name[i]);

    if (bus != BusVariant::None) {
        fixed_config_ = std::make_shared<FixedConfiguration>(
            config.firmware.value_or(LatestFirmwareOfCode(code).value_or(FirmwareVersion{1, 0})));
        fpga_ = std::make_shared<emu::Fpga>(bus, family, fixed_config_, uint64_t{config.fpga_load_ms} * 1000);
        RegisterFile& regs = fpga_->registers();
        for (size_t i = 0; i < config.registers.size(); ++i) regs.Store(uint32_t(i), config.registers[i]);
        regs.SetDefaults(config.default_block.value_or(config.registers));
        pins_.Attach(fpga_);
    }
}

void Device::PowerOn(bool fpga_running) {
    if (!fpga_) return;
    uint64_t now = bench_.clock().NowUs();
    if (fpga_running) {
        fpga_->PowerUp(now);
    } else {
        fpga_->BeginLoad(now);
    }
}

void Device::Count(const char* function) {
    ++stats_.calls[function];
}

void Device::ClockOut(uint8_t byte, uint64_t now_us) {
    // The chip samples the pins, then drives the new byte.
    rx_.push_back(pins_.SampleThenDrive(bridge_.direction_mask, byte, now_us));
    ++stats_.samples_queued;
    bridge_.output_latch = byte;
    ++stats_.pin_bytes;
    if (capture_on_ && capture_.size() < kCaptureLimit) capture_.push_back(byte);
    if (capture_sink_) capture_sink_(byte);
}

void Device::AdvanceTo(uint64_t now_us) {
    if (bridge_.bit_mode == kModeSyncBitbang && !faults_.tx_stuck) {
        // The bytes due are clocked out in order, then leave the queue together.
        auto due = tx_.begin();
        if (pin_rate_ == 0) {
            for (; due != tx_.end(); ++due) ClockOut(*due, now_us);
        } else {
            double per_byte = 1e6 / pin_rate_;
            for (; due != tx_.end() && tx_next_due_us_ <= double(now_us); ++due) {
                ClockOut(*due, uint64_t(tx_next_due_us_));
                tx_next_due_us_ += per_byte;
            }
        }
        tx_.erase(tx_.begin(), due);
    }
    pins_.Levels(now_us);
}

void Device::ResetBridge() {
    tx_.clear();
    rx_.clear();
    bridge_.bit_mode = kModeReset;
    bridge_.direction_mask = 0;
    pins_.DriveFromBridge(0, bridge_.output_latch, bench_.clock().NowUs());
}

void Device::Vanish(std::optional<uint64_t> back_at_us) {
    present_ = false;
    back_at_us_ = back_at_us;
    bench_.Orphan(*this);
    ResetBridge();
}

void Device::Reappear() {
    present_ = true;
    back_at_us_.reset();
    id_ = pending_;
}

std::string Device::CustomNameUnlocked() const {
    std::string s;
    for (size_t i = 0; i < 16 && i < user_area_.size() && user_area_[i] != 0; ++i) s += char(user_area_[i]);
    return s;
}

#define VANTREL_EMU_LOCK std::lock_guard<std::recursive_mutex> lock(bench_.mutex_)

std::string Device::Serial() const {
    VANTREL_EMU_LOCK;
    return id_.serial;
}
std::string Device::Description() const {
    VANTREL_EMU_LOCK;
    return id_.description;
}
uint16_t Device::VendorId() const {
    VANTREL_EMU_LOCK;
    return id_.vendor_id;
}
uint16_t Device::ProductId() const {
    VANTREL_EMU_LOCK;
    return id_.product_id;
}
ChipType Device::Chip() const {
    return chip_;
}
std::string Device::PendingSerial() const {
    VANTREL_EMU_LOCK;
    return pending_.serial;
}
std::string Device::PendingDescription() const {
    VANTREL_EMU_LOCK;
    return pending_.description;
}

std::vector<uint8_t> Device::UserArea() const {
    VANTREL_EMU_LOCK;
    return user_area_;
}
void Device::SetUserArea(const std::vector<uint8_t>& bytes) {
    VANTREL_EMU_LOCK;
    ++changes_;
    std::fill(user_area_.begin(), user_area_.end(), 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), user_area_.size()), user_area_.begin());
}
std::string Device::CustomName() const {
    VANTREL_EMU_LOCK;
    return CustomNameUnlocked();
}
void Device::SetCustomName(const std::string& name) {
    VANTREL_EMU_LOCK;
    ++changes_;
    for (size_t i = 0; i < 17 && i < user_area_.size(); ++i)
        user_area_[i] = i < name.size() && i < 16 ? uint8_t(name[i]) : 0;
}
std::optional<EepromImage> Device::LastEepromProgram() const {
    VANTREL_EMU_LOCK;
    return eeprom_;
}
std::string Device::LastEepromRefusal() const {
    VANTREL_EMU_LOCK;
    return eeprom_refusal_;
}

void Device::TakeEepromProgram(const char* function, std::vector<uint8_t> record, const EepromIdentity& decoded) {
    BridgeIdentity next = pending_;
    if (decoded.vendor_id) next.vendor_id = *decoded.vendor_id;
    if (decoded.product_id) next.product_id = *decoded.product_id;
    if (decoded.manufacturer) next.manufacturer = *decoded.manufacturer;
    if (decoded.manufacturer_id) next.manufacturer_id = *decoded.manufacturer_id;
    if (decoded.description) next.description = *decoded.description;
    if (decoded.serial) next.serial = *decoded.serial;
    pending_ = next;
    EepromImage image;
    image.function = function;
    image.record = std::move(record);
    image.manufacturer = next.manufacturer;
    image.manufacturer_id = next.manufacturer_id;
    image.description = next.description;
    image.serial = next.serial;
    eeprom_ = std::move(image);
    eeprom_refusal_.clear();
    ++changes_;
}

uint8_t Device::Register(uint32_t address) const {
    VANTREL_EMU_LOCK;
    return fpga_ ? fpga_->registers().Stored(address) : 0;
}
void Device::SetRegister(uint32_t address, uint8_t value) {
    VANTREL_EMU_LOCK;
    if (fpga_) fpga_->registers().Store(address, value);
}
std::vector<uint8_t> Device::Registers(uint32_t address, uint32_t count) const {
    VANTREL_EMU_LOCK;
    std::vector<uint8_t> out(count, 0);
    if (fpga_)
        for (uint32_t i = 0; i < count; ++i) out[i] = fpga_->registers().Stored(address + i);
    return out;
}
void Device::SetRegisters(uint32_t address, const std::vector<uint8_t>& values) {
    VANTREL_EMU_LOCK;
    if (fpga_)
        for (size_t i = 0; i < values.size(); ++i) fpga_->registers().Store(address + uint32_t(i), values[i]);
}
std::vector<uint8_t> Device::Block() const {
    return Registers(0, kBlockSize);
}
void Device::SetDefaultBlock(const std::vector<uint8_t>& block) {
    VANTREL_EMU_LOCK;
    if (fpga_) fpga_->registers().SetDefaults(block);
}
void Device::SetWriteOnly(uint32_t address, uint8_t read_value) {
    VANTREL_EMU_LOCK;
    if (fpga_) fpga_->registers().SetWriteOnly(address, read_value);
}
std::vector<std::pair<uint32_t, uint8_t>> Device::WriteOnlyLog() const {
    VANTREL_EMU_LOCK;
    return fpga_ ? fpga_->registers().WriteOnlyLog() : std::vector<std::pair<uint32_t, uint8_t>>{};
}
uint64_t Device::LayoutReloads() const {
    VANTREL_EMU_LOCK;
    return fpga_ ? fpga_->registers().LayoutReloads() : 0;
}
uint64_t Device::DefaultLoads() const {
    VANTREL_EMU_LOCK;
    return fpga_ ? fpga_->registers().DefaultLoads() : 0;
}
void Device::SetFlashGrantDelayMs(uint32_t ms) {
    VANTREL_EMU_LOCK;
    if (fpga_) fpga_->registers().SetFlashGrantDelayUs(uint64_t{ms} * 1000);
}
bool Device::FlashGranted() const {
    VANTREL_EMU_LOCK;
    return fpga_ && fpga_->registers().FlashGranted(bench_.clock().NowUs());
}

FpgaState Device::FpgaStatus() const {
    VANTREL_EMU_LOCK;
    bench_.Tick();
    return fpga_ ? fpga_->state() : FpgaState::Unconfigured;
}
BusVariant Device::Bus() const {
    return fpga_ ? fpga_->bus() : BusVariant::None;
}
Family Device::family() const {
    return fpga_ ? fpga_->registers().family() : Family::None;
}
void Device::SetFirmwareVersion(FirmwareVersion v) {
    VANTREL_EMU_LOCK;
    if (fixed_config_) fixed_config_->Set(v);
    if (parts_.flash && parts_.boot) {
        std::optional<uint32_t> record = parts_.boot->Record();
        if (!record)
            throw std::logic_error("no firmware record for " + key_ + ": no image to put into its flash");
        PutFirmwareImage(*parts_.flash, parts_.boot.get(), *record, v, false);
    }
}
void Device::SetConfigurationSource(std::shared_ptr<ConfigurationSource> source) {
    VANTREL_EMU_LOCK;
    if (fpga_) fpga_->SetSource(std::move(source));
}
void Device::SetFpgaLoadMs(uint32_t ms) {
    VANTREL_EMU_LOCK;
    if (fpga_) fpga_->SetLoadTimeUs(uint64_t{ms} * 1000);
}

BoardParts Device::Parts() const {
    VANTREL_EMU_LOCK;
    return parts_;
}
void Device::SetParts(const BoardParts& parts) {
    VANTREL_EMU_LOCK;
    if (parts_.flash) pins_.Detach(parts_.flash);
    if (parts_.mcu) pins_.Detach(parts_.mcu);
    parts_ = parts;
    if (parts_.flash) pins_.Attach(parts_.flash);
    if (parts_.mcu) pins_.Attach(parts_.mcu);
    if (fpga_) {
        if (parts_.boot) {
            fpga_->SetSource(parts_.boot);
        } else {
            fpga_->SetSource(fixed_config_);
        }
    }
    pins_.Levels(bench_.clock().NowUs());
}
void Device::Attach(std::shared_ptr<PinComponent> part) {
    VANTREL_EMU_LOCK;
    pins_.Attach(std::move(part));
}
uint8_t Device::PinLevels() const {
    VANTREL_EMU_LOCK;
    bench_.Tick();
    return pins_.CurrentLevels();
}

bool Device::Present() const {
    VANTREL_EMU_LOCK;
    bench_.Tick();
    return present_;
}
bool Device::IsOpen() const {
    VANTREL_EMU_LOCK;
    return handle_ != 0;
}
void Device::Unplug() {
    VANTREL_EMU_LOCK;
    Vanish(std::nullopt);
}
void Device::Replug() {
    VANTREL_EMU_LOCK;
    Reappear();
}
void Device::SetReenumerationMs(uint32_t ms) {
    VANTREL_EMU_LOCK;
    reenumeration_us_ = uint64_t{ms} * 1000;
}
void Device::SetPinBytesPerSecond(uint32_t rate) {
    VANTREL_EMU_LOCK;
    pin_rate_ = rate;
}
void Device::SetAccessDenied(bool denied) {
    VANTREL_EMU_LOCK;
    access_denied_ = denied;
}
uint32_t Device::PinBytesPerSecond() const {
    VANTREL_EMU_LOCK;
    return pin_rate_;
}

DeviceStats Device::Stats() const {
    VANTREL_EMU_LOCK;
    return stats_;
}
void Device::ResetStats() {
    VANTREL_EMU_LOCK;
    stats_ = DeviceStats{};
}
BridgeState Device::Bridge() const {
    VANTREL_EMU_LOCK;
    bench_.Tick();
    BridgeState b = bridge_;
    b.present = present_;
    b.open = handle_ != 0;
    b.rx_queue = rx_.size();
    b.tx_queue = faults_.tx_stuck ? std::max<size_t>(tx_.size(), 1) : tx_.size();
    return b;
}
std::vector<uint8_t> Device::Capture() const {
    VANTREL_EMU_LOCK;
    return capture_;
}
void Device::ClearCapture() {
    VANTREL_EMU_LOCK;
    capture_.clear();
}
void Device::EnableCapture(bool on) {
    VANTREL_EMU_LOCK;
    capture_on_ = on;
}
void Device::SetCaptureSink(std::function<void(uint8_t)> sink) {
    VANTREL_EMU_LOCK;
    capture_sink_ = std::move(sink);
}

#undef VANTREL_EMU_LOCK

// ---------------------------------------------------------------------------------------------------
// Bench

Bench::Bench(Clock& clock) : clock_(clock) {}
Bench::~Bench() = default;

std::unique_ptr<Device> Bench::Make(const DeviceConfig& config) {
    std::unique_ptr<Device> d(new Device(*this, config, next_loc_++));
    // The board parts of the unit as it comes from the field.
    std::string_view code = CodeOf(config.serial);
    bool has_bus = d->Bus() != BusVariant::None;
    BoardPartsOptions parts;
    parts.flash = config.flash.value_or(has_bus && FindDeviceCode(code).has_value());
    parts.mcu = config.mcu.value_or(has_bus && CodeHasMcu(code));
    parts.image_version =
        config.firmware.value_or(LatestFirmwareOfCode(code).value_or(FirmwareVersion{1, 0}));
    parts.blank_flash = config.blank_flash;
    parts.flash_bytes = config.flash_bytes;
    if (config.chip_erase_ms)
        parts.flash_timing.chip_erase_us =
            uint32_t(std::min<uint64_t>(uint64_t{*config.chip_erase_ms} * 1000, UINT32_MAX));
    if (config.mcu_fuses) {
        parts.mcu_config.low_fuse = (*config.mcu_fuses)[0];
        parts.mcu_config.high_fuse = (*config.mcu_fuses)[1];
    }
    if (parts.flash || *parts.mcu) {
        AttachBoardParts(*d, parts);
        if (!config.pin_bytes_per_second) d->pin_rate_ = kDefaultPinRate;
    }
    d->PowerOn(config.fpga_running);
    return d;
}

Device& Bench::AddDevice(const DeviceConfig& config) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    devices_.push_back(Make(config));
    return *devices_.back();
}

Device& Bench::InsertDevice(size_t position, const DeviceConfig& config) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    position = std::min(position, devices_.size());
    auto it = devices_.insert(devices_.begin() + std::ptrdiff_t(position), Make(config));
    return **it;
}

size_t Bench::Size() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return devices_.size();
}

Device& Bench::At(size_t position) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return *devices_.at(position);
}

Device* Bench::Find(std::string_view serial) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& d : devices_)
        if (d->id_.serial == serial) return d.get();
    return nullptr;
}

void Bench::SetCloseHook(std::function<void(Device&)> hook) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    close_hook_ = std::move(hook);
}

std::map<std::string, uint64_t> Bench::Calls() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return calls_;
}

void Bench::ResetStats() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls_.clear();
    for (auto& d : devices_) d->stats_ = DeviceStats{};
}

void Bench::SetEepromDecoder(EepromDecoder decoder) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    eeprom_decoder_ = std::move(decoder);
}

void Bench::Tick() {
    uint64_t now = clock_.NowUs();
    for (auto& d : devices_) {
        if (d->back_at_us_ && now >= *d->back_at_us_) d->Reappear();
        d->AdvanceTo(now);
    }
}

void Bench::Orphan(Device& d) {
    if (d.handle_ == 0) return;
    auto it = handles_.find(d.handle_);
    if (it != handles_.end()) it->second.orphaned = true;
    d.handle_ = 0;
}

Device* Bench::Enter(const char* function, FT_HANDLE h, FT_STATUS& status) {
    ++calls_[function];
    Tick();
    if ((status = library_faults_.Check(function)) != FT_OK) return nullptr;
    auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
    if (it == handles_.end()) {
        status = FT_INVALID_HANDLE;
        return nullptr;
    }
    Device* d = it->second.device;
    d->Count(function);
    if (it->second.orphaned) {
        status = FT_IO_ERROR;  // the device behind the handle has gone from the bus
        return nullptr;
    }
    if ((status = d->faults_.calls.Check(function)) != FT_OK) return nullptr;
    return d;
}

#define VANTREL_EMU_ENTER(function, handle)             \
    std::lock_guard<std::recursive_mutex> lock(mutex_); \
    FT_STATUS status = FT_OK;                           \
    Device* d = Enter(function, handle, status);        \
    if (!d) return status

FT_STATUS Bench::FT_CreateDeviceInfoList(DWORD* lpdwNumDevs) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++calls_["FT_CreateDeviceInfoList"];
    Tick();
    if (FT_STATUS s = library_faults_.Check("FT_CreateDeviceInfoList")) return s;
    if (!lpdwNumDevs) return FT_INVALID_PARAMETER;
    listed_.clear();
    for (auto& dev : devices_)
        if (dev->present_) listed_.push_back(dev.get());
    *lpdwNumDevs = DWORD(listed_.size());
    return FT_OK;
}

FT_STATUS Bench::FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest, DWORD* lpdwNumDevs) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++calls_["FT_GetDeviceInfoList"];
    Tick();
    if (FT_STATUS s = library_faults_.Check("FT_GetDeviceInfoList")) return s;
    if (!pDest || !lpdwNumDevs) return FT_INVALID_PARAMETER;
    // The driver reports the list its last FT_CreateDeviceInfoList built.
    for (size_t i = 0; i < listed_.size(); ++i) {
        const Device& dev = *listed_[i];
        FT_DEVICE_LIST_INFO_NODE& n = pDest[i];
        n.Flags = dev.handle_ ? FT_FLAGS_OPENED : 0;
        n.Type = dev.chip_ == ChipType::FT240X ? FT_DEVICE_X_SERIES : FT_DEVICE_232R;
        n.ID = (DWORD(dev.id_.vendor_id) << 16) | dev.id_.product_id;
        n.LocId = dev.loc_id_;
        CopyField(n.SerialNumber, sizeof n.SerialNumber, dev.id_.serial);
        CopyField(n.Description, sizeof n.Description, dev.id_.description);
        n.ftHandle = dev.handle_ ? reinterpret_cast<FT_HANDLE>(dev.handle_) : nullptr;
    }
    *lpdwNumDevs = DWORD(listed_.size());
    return FT_OK;
}

FT_STATUS Bench::FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, DWORD* lpdwID,
                                  char* SerialNumber, char* Description, void* Dummy) {
    VANTREL_EMU_ENTER("FT_GetDeviceInfo", ftHandle);
    if (lpftDevice) *lpftDevice = d->chip_ == ChipType::FT240X ? FT_DEVICE_X_SERIES : FT_DEVICE_232R;
    if (lpdwID) *lpdwID = (DWORD(d->id_.vendor_id) << 16) | d->id_.product_id;
    CopyField(SerialNumber, 16, d->faults_.answer_as.value_or(d->id_.serial));
    CopyField(Description, 64, d->id_.description);
    return FT_OK;
}

FT_STATUS Bench::FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++calls_["FT_OpenEx"];
    Tick();
    if (FT_STATUS s = library_faults_.Check("FT_OpenEx")) return s;
    if (!pArg1 || !pHandle) return FT_INVALID_PARAMETER;
    if (Flags != FT_OPEN_BY_SERIAL_NUMBER && Flags != FT_OPEN_BY_DESCRIPTION) return FT_INVALID_PARAMETER;
    std::string wanted(static_cast<const char*>(pArg1));
    Device* d = nullptr;
    for (auto& dev : devices_) {
        if (!dev->present_) continue;
        const std::string& have = Flags == FT_OPEN_BY_SERIAL_NUMBER ? dev->id_.serial : dev->id_.description;
        if (have == wanted) {
            d = dev.get();
            break;
        }
    }
    if (!d) return FT_DEVICE_NOT_FOUND;
    d->Count("FT_OpenEx");
    if (FT_STATUS s = d->faults_.calls.Check("FT_OpenEx")) return s;
    if (d->handle_) return FT_DEVICE_NOT_OPENED;  // open elsewhere already
    if (d->access_denied_) return FT_DEVICE_NOT_OPENED;  // the system refuses the device node
    d->handle_ = next_handle_;
    next_handle_ += 0x10;
    handles_[d->handle_] = HandleEntry{d, false};
    ++d->stats_.opens;
    *pHandle = reinterpret_cast<FT_HANDLE>(d->handle_);
    return FT_OK;
}

FT_STATUS Bench::FT_Close(FT_HANDLE ftHandle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++calls_["FT_Close"];
    Tick();
    if (FT_STATUS s = library_faults_.Check("FT_Close")) return s;
    auto it = handles_.find(reinterpret_cast<uintptr_t>(ftHandle));
    if (it == handles_.end()) return FT_INVALID_HANDLE;
    Device* d = it->second.device;
    d->Count("FT_Close");
    if (FT_STATUS s = d->faults_.calls.Check("FT_Close")) return s;
    bool orphaned = it->second.orphaned;
    handles_.erase(it);
    if (!orphaned) d->handle_ = 0;
    if (close_hook_) close_hook_(*d);
    return FT_OK;
}

FT_STATUS Bench::FT_ResetDevice(FT_HANDLE ftHandle) {
    VANTREL_EMU_ENTER("FT_ResetDevice", ftHandle);
    d->ResetBridge();
    d->bridge_.baud_rate = 9600;
    return FT_OK;
}

FT_STATUS Bench::FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable) {
    VANTREL_EMU_ENTER("FT_SetBitMode", ftHandle);
    if (ucEnable != kModeReset && ucEnable != kModeSyncBitbang) return FT_INVALID_PARAMETER;
    d->bridge_.bit_mode = ucEnable;
    d->bridge_.direction_mask = ucMask;
    uint64_t now = clock_.NowUs();
    if (ucEnable == kModeSyncBitbang && d->pin_rate_ && !d->tx_.empty()) d->tx_next_due_us_ = double(now);
    d->pins_.DriveFromBridge(ucEnable == kModeSyncBitbang ? ucMask : 0, d->bridge_.output_latch, now);
    d->AdvanceTo(now);
    return FT_OK;
}

FT_STATUS Bench::FT_SetUSBParameters(FT_HANDLE ftHandle, DWORD ulInTransferSize, DWORD ulOutTransferSize) {
    VANTREL_EMU_ENTER("FT_SetUSBParameters", ftHandle);
    d->bridge_.in_transfer_size = ulInTransferSize;
    d->bridge_.out_transfer_size = ulOutTransferSize;
    return FT_OK;
}

FT_STATUS Bench::FT_SetChars(FT_HANDLE ftHandle, UCHAR EventChar, UCHAR EventCharEnabled, UCHAR ErrorChar,
                             UCHAR ErrorCharEnabled) {
    VANTREL_EMU_ENTER("FT_SetChars", ftHandle);
    return FT_OK;
}

FT_STATUS Bench::FT_SetTimeouts(FT_HANDLE ftHandle, DWORD ReadTimeout, DWORD WriteTimeout) {
    VANTREL_EMU_ENTER("FT_SetTimeouts", ftHandle);
    d->bridge_.read_timeout_ms = ReadTimeout;
    d->bridge_.write_timeout_ms = WriteTimeout;
    return FT_OK;
}

FT_STATUS Bench::FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucLatency) {
    VANTREL_EMU_ENTER("FT_SetLatencyTimer", ftHandle);
    d->bridge_.latency_ms = ucLatency;
    return FT_OK;
}

FT_STATUS Bench::FT_SetFlowControl(FT_HANDLE ftHandle, USHORT FlowControl, UCHAR XonChar, UCHAR XoffChar) {
    VANTREL_EMU_ENTER("FT_SetFlowControl", ftHandle);
    d->bridge_.flow_control = FlowControl;
    return FT_OK;
}

FT_STATUS Bench::FT_GetStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes, DWORD* dwTxBytes, DWORD* dwEventDWord) {
    VANTREL_EMU_ENTER("FT_GetStatus", ftHandle);
    if (dwRxBytes) *dwRxBytes = DWORD(d->rx_.size());
    if (dwTxBytes) *dwTxBytes = DWORD(d->faults_.tx_stuck ? std::max<size_t>(d->tx_.size(), 1) : d->tx_.size());
    if (dwEventDWord) *dwEventDWord = 0;
    return FT_OK;
}

FT_STATUS Bench::FT_Purge(FT_HANDLE ftHandle, DWORD Mask) {
    VANTREL_EMU_ENTER("FT_Purge", ftHandle);
    if (Mask & FT_PURGE_RX) d->rx_.clear();
    if (Mask & FT_PURGE_TX) d->tx_.clear();
    return FT_OK;
}

FT_STATUS Bench::FT_CyclePort(FT_HANDLE ftHandle) {
    VANTREL_EMU_ENTER("FT_CyclePort", ftHandle);
    ++d->stats_.port_cycles;
    d->Vanish(clock_.NowUs() + d->reenumeration_us_);
    return FT_OK;
}

FT_STATUS Bench::FT_SetBaudRate(FT_HANDLE ftHandle, DWORD BaudRate) {
    VANTREL_EMU_ENTER("FT_SetBaudRate", ftHandle);
    if (BaudRate == 0 || BaudRate > kMaxBaud) return FT_INVALID_BAUD_RATE;
    d->bridge_.baud_rate = BaudRate;
    return FT_OK;
}

FT_STATUS Bench::FT_Write(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite, DWORD* lpdwBytesWritten) {
    if (lpdwBytesWritten) *lpdwBytesWritten = 0;
    VANTREL_EMU_ENTER("FT_Write", ftHandle);
    ++d->stats_.write_calls;
    if (d->faults_.UnplugsAtThisWrite()) {
        d->Vanish(std::nullopt);
        return FT_IO_ERROR;
    }
    if (!lpBuffer && dwBytesToWrite) return FT_INVALID_PARAMETER;
    DWORD accepted = d->faults_.Accepted(dwBytesToWrite);
    const uint8_t* bytes = static_cast<const uint8_t*>(lpBuffer);
    uint64_t now = clock_.NowUs();
    if (d->tx_.empty() && d->pin_rate_) d->tx_next_due_us_ = double(now) + 1e6 / d->pin_rate_;
    d->tx_.insert(d->tx_.end(), bytes, bytes + accepted);
    d->stats_.bytes_written += accepted;
    d->AdvanceTo(now);
    if (lpdwBytesWritten) *lpdwBytesWritten = accepted;
    return FT_OK;
}

FT_STATUS Bench::FT_Read(FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead, DWORD* lpdwBytesReturned) {
    if (lpdwBytesReturned) *lpdwBytesReturned = 0;
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    FT_STATUS status = FT_OK;
    Device* d = Enter("FT_Read", ftHandle, status);
    if (!d) return status;
    if (!lpBuffer && dwBytesToRead) return FT_INVALID_PARAMETER;
    ++d->stats_.read_calls;
    // Wait, up to the read timeout, for samples of bytes still being clocked out.
    uint64_t deadline = clock_.NowMs() + d->bridge_.read_timeout_ms;
    while (d->rx_.size() < dwBytesToRead && d->bridge_.read_timeout_ms > 0 && clock_.NowMs() < deadline &&
           !d->tx_.empty() && d->bridge_.bit_mode == kModeSyncBitbang && !d->faults_.tx_stuck) {
        lock.unlock();
        clock_.SleepMs(1);
        lock.lock();
        Tick();
        auto it = handles_.find(reinterpret_cast<uintptr_t>(ftHandle));
        if (it == handles_.end() || it->second.orphaned) return FT_IO_ERROR;
    }
    size_t n = std::min<size_t>(dwBytesToRead, d->rx_.size());
    std::copy_n(d->rx_.begin(), n, static_cast<uint8_t*>(lpBuffer));
    d->rx_.erase(d->rx_.begin(), d->rx_.begin() + std::ptrdiff_t(n));
    d->stats_.samples_read += n;
    if (n < dwBytesToRead) ++d->stats_.short_reads;
    if (lpdwBytesReturned) *lpdwBytesReturned = DWORD(n);
    return FT_OK;
}

FT_STATUS Bench::FT_EEPROM_Program(FT_HANDLE ftHandle, void* eepromData, DWORD eepromDataSize,
                                   char* Manufacturer, char* ManufacturerId, char* Description,
                                   char* SerialNumber) {
    VANTREL_EMU_ENTER("FT_EEPROM_Program", ftHandle);
    if (!eepromData || eepromDataSize == 0) return FT_INVALID_PARAMETER;
    std::optional<EepromIdentity> decoded;
    std::string why;
    if (eeprom_decoder_) {
        decoded = eeprom_decoder_("FT_EEPROM_Program", eepromData, eepromDataSize);
        if (!decoded) why = "refused by the bench's decoder";
        // The strings come as arguments; a decoder need not repeat them.
        auto text = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
        if (decoded && !decoded->manufacturer) decoded->manufacturer = text(Manufacturer);
        if (decoded && !decoded->manufacturer_id) decoded->manufacturer_id = text(ManufacturerId);
        if (decoded && !decoded->description) decoded->description = text(Description);
        if (decoded && !decoded->serial) decoded->serial = text(SerialNumber);
    } else if (d->chip_ != ChipType::FT240X) {
        why = "an X-series record for an FT245R";
    } else {
        decoded = DecodeXSeriesRecord(eepromData, eepromDataSize, Manufacturer, ManufacturerId, Description,
                                      SerialNumber, why);
    }
    if (!decoded) {
        d->eeprom_refusal_ = why;
        return FT_INVALID_PARAMETER;
    }
    const uint8_t* rec = static_cast<const uint8_t*>(eepromData);
    d->TakeEepromProgram("FT_EEPROM_Program", std::vector<uint8_t>(rec, rec + eepromDataSize), *decoded);
    return FT_OK;
}

FT_STATUS Bench::FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    VANTREL_EMU_ENTER("FT_EE_Program", ftHandle);
    if (!pData) return FT_INVALID_PARAMETER;
    std::optional<EepromIdentity> decoded;
    std::string why;
    std::vector<uint8_t> stored;
    if (eeprom_decoder_) {
        decoded = eeprom_decoder_("FT_EE_Program", pData, 0);
        if (!decoded) why = "refused by the bench's decoder";
    } else if (d->chip_ != ChipType::FT245R) {
        why = "a programming record for an FT240X";
    } else {
        decoded = DecodeProgramData(*pData, why);
        stored = StoredProgramData(*pData);
    }
    if (!decoded) {
        d->eeprom_refusal_ = why;
        return eeprom_decoder_ ? FT_OTHER_ERROR : FT_INVALID_PARAMETER;
    }
    d->TakeEepromProgram("FT_EE_Program", std::move(stored), *decoded);
    return FT_OK;
}

FT_STATUS Bench::FT_EE_UAWrite(FT_HANDLE ftHandle, UCHAR* pucData, DWORD dwDataLen) {
    VANTREL_EMU_ENTER("FT_EE_UAWrite", ftHandle);
    if (!pucData || dwDataLen > d->user_area_.size()) return FT_INVALID_PARAMETER;
    std::copy_n(pucData, dwDataLen, d->user_area_.begin());
    ++d->changes_;
    return FT_OK;
}

FT_STATUS Bench::FT_EE_UARead(FT_HANDLE ftHandle, UCHAR* pucData, DWORD dwDataLen, DWORD* lpdwBytesRead) {
    if (lpdwBytesRead) *lpdwBytesRead = 0;
    VANTREL_EMU_ENTER("FT_EE_UARead", ftHandle);
    if (!pucData || dwDataLen > d->user_area_.size()) return FT_INVALID_PARAMETER;
    std::copy_n(d->user_area_.begin(), dwDataLen, pucData);
    if (lpdwBytesRead) *lpdwBytesRead = dwDataLen;
    return FT_OK;
}

#undef VANTREL_EMU_ENTER

}  // namespace vantrel::emu
