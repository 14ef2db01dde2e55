// A bench device's saved state: its identity file, user area and EEPROM record, and the save and load
// of the whole device (its board parts add their own files).
#include "emulator/bench_state.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "emulator/bench.h"
#include "emulator/state_file.h"

namespace vantrel::emu {

namespace {

// One line of identity.txt: a text field, or a 16-bit number written in hexadecimal.
struct IdentityField {
    const char* key;
    std::string BridgeIdentity::*text;
    uint16_t BridgeIdentity::*number;
    bool only_when_set;  // written only when not empty
};

constexpr IdentityField kIdentityFields[] = {
    {"serial", &BridgeIdentity::serial, nullptr, false},
    {"description", &BridgeIdentity::description, nullptr, false},
    {"vendor", nullptr, &BridgeIdentity::vendor_id, false},
    {"product", nullptr, &BridgeIdentity::product_id, false},
    {"manufacturer", &BridgeIdentity::manufacturer, nullptr, true},
    {"manufacturer_id", &BridgeIdentity::manufacturer_id, nullptr, true},
};

// A 16-bit number in hexadecimal, "0x" first or not, blanks around it allowed.
uint16_t HexNumber(const char* key, std::string_view value) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    std::string_view digits = value;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
    auto fail = [&](const char* what) {
        throw StateFileError(std::string(key) + ": " + what + ": \"" + std::string(value) + "\"");
    };
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    if (digits.empty() || end != digits.data() + digits.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range))
        fail("not a hexadecimal number");
    if (ec == std::errc::result_out_of_range || v > 0xFFFF) fail("too large for 16 bits");
    return uint16_t(v);
}

char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

// A text value as identity.txt holds it: on one line, backslash escapes for the bytes that would break it.
std::string Escaped(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += HexDigit(c >> 4);
                    out += HexDigit(c);
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The string a text value of identity.txt holds; a malformed escape throws StateFileError.
std::string Unescaped(const char* key, std::string_view value) {
    auto fail = [&](const std::string& what) {
        throw StateFileError(std::string(key) + ": " + what + " in \"" + std::string(value) + "\"");
    };
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\0') {
            // Said without the value itself, which the NUL would cut short in any message.
            throw StateFileError(std::string(key) + ": a NUL byte at character " + std::to_string(i + 1));
        }
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) fail("a backslash ends the value");
        switch (value[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                const int hi = i + 1 < value.size() ? HexValue(value[i + 1]) : -1;
                const int lo = i + 2 < value.size() ? HexValue(value[i + 2]) : -1;
                if (hi < 0 || lo < 0) fail("\"\\x\" without two hexadecimal digits");
                if (hi == 0 && lo == 0) fail("a NUL byte (\"\\x00\")");
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                fail(std::string("unknown escape \"\\") + value[i] + "\"");
        }
    }
    return out;
}

}  // namespace

std::string IdentityText(const BridgeIdentity& id) {
    std::ostringstream out;
    for (const IdentityField& f : kIdentityFields) {
        if (f.text) {
            const std::string& value = id.*f.text;
            if (!f.only_when_set || !value.empty()) out << f.key << " = " << Escaped(value) << "\n";
        } else {
            out << f.key << " = 0x" << std::hex << id.*f.number << std::dec << "\n";
        }
    }
    return out.str();
}

void ApplyIdentityLine(const std::string& line, BridgeIdentity& id) {
    auto eq = line.find(" = ");
    if (eq == std::string::npos) return;
    std::string_view key = std::string_view(line).substr(0, eq);
    const std::string_view value = std::string_view(line).substr(eq + 3);
    for (const IdentityField& f : kIdentityFields) {
        if (key != f.key) continue;
        if (f.text) {
            id.*f.text = Unescaped(f.key, value);
        } else {
            id.*f.number = HexNumber(f.key, value);
        }
    }
}

void ReadIdentityText(std::istream& in, BridgeIdentity& id, const std::string& name_for_errors) {
    BridgeIdentity read = id;
    std::string line;
    for (int line_no = 1; std::getline(in, line); ++line_no) {
        try {
            ApplyIdentityLine(line, read);
        } catch (const StateFileError& e) {
            throw StateFileError(name_for_errors + ":" + std::to_string(line_no) + ": " + e.what());
        }
    }
    id = read;
}

// ---------------------------------------------------------------------------------------------------
// Device

void Device::SaveState(const std::filesystem::path& dir) const {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    std::filesystem::create_directories(dir);
    WriteStateFile(dir / kUserAreaFile, user_area_);
    WriteStateFile(dir / kIdentityFile, IdentityText(pending_));
    if (eeprom_) WriteStateFile(dir / kEepromRecordFile, eeprom_->record);
    for (const auto& part : pins_.Parts()) part->SaveState(dir);
}

void Device::LoadState(const std::filesystem::path& dir) {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    // The identity file is read first: a malformed one leaves the whole unit as its set-up made it,
    // and says so, rather than taking half a state or taking the other units down with it.
    std::optional<BridgeIdentity> identity;
    if (std::ifstream id(dir / kIdentityFile); id) {
        identity = pending_;
        try {
            ReadIdentityText(id, *identity, (dir / kIdentityFile).string());
        } catch (const StateFileError& e) {
            std::fprintf(stderr, "device bench: %s; %s starts from its bench settings, its saved state is not loaded\n",
                         e.what(), Key().c_str());
            return;
        }
    }
    if (std::ifstream ua(dir / kUserAreaFile, std::ios::binary); ua) {
        std::vector<uint8_t> data(user_area_.size(), 0);
        ua.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
        std::copy_n(data.begin(), size_t(ua.gcount()), user_area_.begin());
    }
    if (identity) {
        pending_ = *identity;
        id_ = pending_;  // a restart is a fresh enumeration
    }
    for (const auto& part : pins_.Parts()) part->LoadState(dir);
    // A restart is a power-up: the FPGA configures from what its flash holds now. (One still loading
    // from its power-up goes on loading and reads the flash when it is done.)
    if (fpga_ && (fpga_->state() == FpgaState::Running || fpga_->state() == FpgaState::Unconfigured))
        fpga_->PowerUp(bench_.clock().NowUs());
}

uint64_t Device::StateVersion() const {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    uint64_t v = changes_;
    for (const auto& part : pins_.Parts()) v += part->StateVersion();
    return v;
}

}  // namespace vantrel::emu
