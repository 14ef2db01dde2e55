#include "emulator/registers.h"

#include <fstream>
#include <sstream>

#include "emulator/state_file.h"

namespace vantrel::emu {

namespace {
constexpr uint32_t kHandshakeByte = 6;
constexpr uint32_t kReloadByte = 52;
constexpr uint8_t kReloadBit = 0x02;
constexpr uint32_t kFirstSetting = 6;  // bytes below are signature and version
}  // namespace

RegisterFile::RegisterFile(Family family) : family_(family), dense_(kDenseSize, 0) {
    if (family_ == Family::Multiviewer) {
        for (uint32_t a : {768u, 769u, 770u}) SetWriteOnly(a, 0);
    }
}

uint8_t RegisterFile::Stored(uint32_t address) const {
    if (address < kDenseSize) return dense_[address];
    auto it = sparse_.find(address);
    return it == sparse_.end() ? 0 : it->second;
}

void RegisterFile::Store(uint32_t address, uint8_t value) {
    ++changes_;
    if (address < kDenseSize) {
        dense_[address] = value;
    } else if (value == 0) {
        sparse_.erase(address);
    } else {
        sparse_[address] = value;
    }
    if (address == kHandshakeByte && HasFlashHandshake()) flash_requested_ = (value & 1) != 0;
}

void RegisterFile::SetSignature(FirmwareVersion v) {
    const uint8_t sig[6] = {
        'G', 'W', uint8_t(v.major >> 8), uint8_t(v.major), uint8_t(v.minor >> 8), uint8_t(v.minor)};
    for (uint32_t i = 0; i < 6; ++i) dense_[i] = sig[i];
}

void RegisterFile::SetDefaults(const std::vector<uint8_t>& block) {
    defaults_.fill(0);
    for (size_t i = kFirstSetting; i < block.size() && i < kBlockSize; ++i) defaults_[i] = block[i];
}

void RegisterFile::SetWriteOnly(uint32_t address, uint8_t read_value) {
    write_only_[address] = read_value;
}

bool RegisterFile::FlashGranted(uint64_t now_us) const {
    return HasFlashHandshake() && flash_requested_ && now_us >= flash_request_us_ + grant_delay_us_;
}

uint8_t RegisterFile::BusRead(uint32_t address, uint64_t now_us) const {
    if (auto it = write_only_.find(address); it != write_only_.end()) return it->second;
    uint8_t v = Stored(address);
    if (address == kHandshakeByte && HasFlashHandshake()) {
        v = uint8_t((v & ~1) | (FlashGranted(now_us) ? 1 : 0));
    }
    return v;
}

void RegisterFile::BusWrite(uint32_t address, uint8_t value, uint64_t now_us) {
    if (write_only_.count(address)) {
        write_only_log_.emplace_back(address, value);
        return;
    }
    if (address == 0) {
        if (value == 1) {
            ++default_loads_;
            for (uint32_t i = kFirstSetting; i < kBlockSize; ++i) Store(i, defaults_[i]);
        }
        return;
    }
    if (address < kFirstSetting) return;  // signature and version are read-only
    if (HasFlashHandshake()) {
        if (address == kHandshakeByte) {
            bool was = flash_requested_;
            Store(address, value);
            if (flash_requested_ && !was) flash_request_us_ = now_us;
            return;
        }
        if (address == kReloadByte && (value & kReloadBit)) {
            ++layout_reloads_;
            Store(address, uint8_t(value & ~kReloadBit));
            return;
        }
    }
    Store(address, value);
}

void RegisterFile::Save(const std::filesystem::path& dir) const {
    WriteStateFile(dir / "registers.bin", dense_);
    std::ostringstream high;
    high << "# four-line registers above 0x7FFF that hold a value other than 0: address value\n";
    for (const auto& [a, v] : sparse_) high << "0x" << std::hex << a << " 0x" << unsigned(v) << "\n";
    WriteStateFile(dir / "registers-high.txt", high.str());
}

void RegisterFile::Load(const std::filesystem::path& dir) {
    std::ifstream bin(dir / "registers.bin", std::ios::binary);
    if (bin) {
        std::vector<uint8_t> data(kDenseSize, 0);
        bin.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
        if (bin.gcount() == std::streamsize(kDenseSize)) {
            // Bytes 0..5 belong to the running configuration, not to the saved state.
            for (uint32_t i = kFirstSetting; i < kDenseSize; ++i) Store(i, data[i]);
        }
    }
    std::ifstream high(dir / "registers-high.txt");
    std::string line;
    while (std::getline(high, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        uint32_t a = 0, v = 0;
        in >> std::hex >> a >> v;
        if (in && a >= kDenseSize && v <= 0xFF) Store(a, uint8_t(v));
    }
}

}  // namespace vantrel::emu
