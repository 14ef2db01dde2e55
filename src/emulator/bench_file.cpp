#include "emulator/bench_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <sstream>
#include <system_error>

#include "emulator/parts/board.h"

namespace vantrel::emu {

namespace {

// No flash on the bench is larger.
constexpr uintmax_t kMaxFlashFileBytes = 16u << 20;

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

class Parser {
  public:
    Parser(std::string name) : name_(std::move(name)) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw BenchFileError(name_ + ":" + std::to_string(line_) + ": " + what);
    }

    uint64_t Number(const std::string& text, uint64_t max) const {
        std::string t = Trim(text);
        if (t.empty()) Fail("a number is missing");
        size_t used = 0;
        uint64_t v = 0;
        try {
            v = std::stoull(t, &used, 0);
        } catch (const std::exception&) {
            Fail("not a number: \"" + t + "\"");
        }
        if (used != t.size()) Fail("not a number: \"" + t + "\"");
        if (v > max) Fail("number out of range: \"" + t + "\"");
        return v;
    }

    void SetLine(int line) { line_ = line; }

  private:
    std::string name_;
    int line_ = 0;
};

}  // namespace

BenchFile ParseBenchText(const std::string& text, const std::filesystem::path& base_dir,
                         const std::string& name_for_errors) {
    BenchFile out;
    out.state_dir = base_dir / "state";
    Parser p(name_for_errors);
    std::istringstream in(text);
    std::string raw;
    int line_no = 0;
    BenchFileDevice* dev = nullptr;
    std::map<std::string, int> seen;  // keys of the current section and their lines
    auto finish = [&]() {
        if (!dev) return;
        if (dev->config.serial.empty()) p.Fail("a [device] section has no serial");
        // Settings that contradict each other, reported at the later of the two lines.
        auto clash = [&](const char* a, const char* b, const std::string& what) {
            auto ia = seen.find(a), ib = seen.find(b);
            if (ia == seen.end() || ib == seen.end()) return;
            p.SetLine(std::max(ia->second, ib->second));
            p.Fail(what);
        };
        clash("firmware", "flash_image",
              "firmware and flash_image both give the image in the flash: give one");
        if (dev->config.flash == false) {
            clash("flash", "flash_image", "flash_image needs a flash");
            clash("flash", "chip_erase_ms", "chip_erase_ms needs a flash");
        }
        if (dev->config.flash == false) clash("flash", "flash_file", "flash_file needs a flash");
        if (dev->config.mcu == false) clash("mcu", "mcu_fuses", "mcu_fuses needs an MCU");
        const uint64_t flash_size = FlashSizeOfCode(dev->config.serial);
        for (const auto& [address, bytes] : dev->config.flash_bytes) {
            if (address + bytes.size() > flash_size) {
                p.SetLine(seen["flash_file"]);
                p.Fail("flash_file bytes at " + std::to_string(address) + " run past the end of the " +
                       std::to_string(flash_size) + "-byte flash");
            }
        }
        seen.clear();
    };
    auto yes_no = [&](const std::string& key, const std::string& value) {
        std::string v = Lower(value);
        if (v == "yes") return true;
        if (v == "no") return false;
        p.Fail(key + " is yes or no");
    };
    auto version = [&](const std::string& key, const std::string& value) {
        auto dot = value.find('.');
        if (dot == std::string::npos) p.Fail(key + " is major.minor");
        return FirmwareVersion{uint16_t(p.Number(value.substr(0, dot), 0xFFFF)),
                               uint16_t(p.Number(value.substr(dot + 1), 0xFFFF))};
    };
    while (std::getline(in, raw)) {
        p.SetLine(++line_no);
        // No string a unit holds can carry a NUL, and a saved identity could not write one back.
        if (raw.find('\0') != std::string::npos) p.Fail("a NUL byte: a bench file is text");
        std::string line = raw;
        bool quoted = false;
        for (size_t k = 0; k < line.size(); ++k) {
            if (line[k] == '"') quoted = !quoted;
            if (line[k] == '#' && !quoted) {
                line.resize(k);
                break;
            }
        }
        line = Trim(line);
        if (line.empty()) continue;
        if (line == "[device]") {
            finish();
            out.devices.emplace_back();
            dev = &out.devices.back();
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) p.Fail("expected \"key = value\" or [device]");
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        std::string word = key.substr(0, key.find_first_of(" \t"));
        std::string arg = key.size() > word.size() ? Trim(key.substr(word.size())) : "";

        if (!dev) {
            if (key == "state") {
                if (Lower(value) == "none") {
                    out.state_dir.reset();
                } else {
                    out.state_dir = base_dir / value;
                }
            } else if (key == "capture") {
                out.capture_dir = base_dir / value;
            } else {
                p.Fail("unknown bench setting \"" + key + "\"");
            }
            continue;
        }
        DeviceConfig& c = dev->config;
        seen[word] = line_no;
        if (key == "serial") {
            if (value.empty() || value.size() > 15) p.Fail("a serial has 1 to 15 characters");
            c.serial = value;
        } else if (key == "description") {
            if (value.size() > 63) p.Fail("a description has at most 63 characters");
            c.description = value;
        } else if (key == "vendor") {
            c.vendor_id = uint16_t(p.Number(value, 0xFFFF));
        } else if (key == "product") {
            c.product_id = uint16_t(p.Number(value, 0xFFFF));
        } else if (key == "chip") {
            std::string v = Lower(value);
            if (v == "ft245r") {
                c.chip = ChipType::FT245R;
            } else if (v == "ft240x") {
                c.chip = ChipType::FT240X;
            } else {
                p.Fail("chip is FT245R or FT240X");
            }
        } else if (key == "bus") {
            std::string v = Lower(value);
            if (v == "two-wire") {
                c.bus = BusVariant::TwoWire;
            } else if (v == "four-line") {
                c.bus = BusVariant::FourLine;
            } else if (v == "none") {
                c.bus = BusVariant::None;
            } else {
                p.Fail("bus is two-wire, four-line or none");
            }
        } else if (key == "family") {
            std::string v = Lower(value);
            if (v == "converter") {
                c.family = Family::Converter;
            } else if (v == "multiviewer") {
                c.family = Family::Multiviewer;
            } else if (v == "extended") {
                c.family = Family::Extended;
            } else if (v == "none") {
                c.family = Family::None;
            } else {
                p.Fail("family is converter, multiviewer, extended or none");
            }
        } else if (key == "custom_name") {
            if (value.size() > 16) p.Fail("a custom name has at most 16 characters");
            c.custom_name = value;
        } else if (key == "firmware") {
            c.firmware = version(key, value);
        } else if (key == "flash") {
            c.flash = yes_no(key, value);
        } else if (key == "flash_image") {
            std::string v = Lower(value);
            c.blank_flash = v == "blank";
            if (v == "latest") {
                c.firmware.reset();
            } else if (v != "blank") {
                if (value.find('.') == std::string::npos)
                    p.Fail("flash_image is latest, major.minor or blank");
                c.firmware = version(key, value);
            }
        } else if (key == "chip_erase_ms") {
            c.chip_erase_ms = uint32_t(p.Number(value, 3600000));
        } else if (key == "mcu") {
            c.mcu = yes_no(key, value);
        } else if (key == "mcu_fuses") {
            std::istringstream fuses(value);
            std::string low, high, more;
            if (!(fuses >> low >> high) || (fuses >> more)) p.Fail("mcu_fuses is the low and the high fuse");
            c.mcu_fuses = std::array<uint8_t, 2>{uint8_t(p.Number(low, 0xFF)), uint8_t(p.Number(high, 0xFF))};
        } else if (key == "pin_rate") {
            c.pin_bytes_per_second = uint32_t(p.Number(value, 100000000));
        } else if (key == "fpga_load_ms") {
            c.fpga_load_ms = uint32_t(p.Number(value, 600000));
        } else if (key == "reenumeration_ms") {
            c.reenumeration_ms = uint32_t(p.Number(value, 600000));
        } else if (key == "access") {
            std::string v = Lower(value);
            if (v != "granted" && v != "denied") p.Fail("access is granted or denied");
            c.access_denied = v == "denied";
        } else if (key == "user_area_size") {
            c.user_area_size = uint32_t(p.Number(value, 4096));
            if (c.user_area_size < 17) p.Fail("the user area holds at least 17 bytes");
        } else if (word == "register") {
            uint64_t address = p.Number(arg, 0x7FFF);
            auto put = [&](uint8_t byte) {
                if (address > 0x7FFF) p.Fail("register bytes run past address 0x7FFF");
                if (c.registers.size() <= address) c.registers.resize(address + 1, 0);
                c.registers[address++] = byte;
            };
            // Numbers, or text in double quotes (its characters' codes, no terminator).
            size_t i = 0;
            while (i < value.size()) {
                if (std::isspace(static_cast<unsigned char>(value[i]))) {
                    ++i;
                } else if (value[i] == '"') {
                    size_t close = value.find('"', i + 1);
                    if (close == std::string::npos) p.Fail("text without its closing quote");
                    for (size_t k = i + 1; k < close; ++k) put(uint8_t(value[k]));
                    i = close + 1;
                } else {
                    size_t end = value.find_first_of(" \t", i);
                    if (end == std::string::npos) end = value.size();
                    put(uint8_t(p.Number(value.substr(i, end - i), 0xFF)));
                    i = end;
                }
            }
        } else if (word == "flash_file") {
            const uint32_t address = uint32_t(p.Number(arg, 0xFFFFFFFF));
            const std::filesystem::path path = base_dir / value;
            std::error_code error;
            if (value.empty() || !std::filesystem::is_regular_file(path, error))
                p.Fail("flash_file \"" + value + "\" is not a file");
            const uintmax_t size = std::filesystem::file_size(path, error);
            if (error || size > kMaxFlashFileBytes)
                p.Fail("flash_file \"" + value + "\" is larger than any flash");
            std::ifstream file(path, std::ios::binary);
            std::vector<uint8_t> bytes(size_t(size), 0);
            if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
                p.Fail("flash_file \"" + value + "\" cannot be read");
            for (const auto& [start, run] : c.flash_bytes)
                if (address < start + run.size() && start < uint64_t{address} + size)
                    p.Fail("flash_file bytes overlap the bytes at " + std::to_string(start));
            c.flash_bytes[address] = std::move(bytes);
        } else if (word == "write_only") {
            dev->write_only[uint32_t(p.Number(arg, 0x7FFFFFFF))] = uint8_t(p.Number(value, 0xFF));
        } else {
            p.Fail("unknown device setting \"" + key + "\"");
        }
    }
    finish();
    return out;
}

BenchFile ParseBenchFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw BenchFileError(file.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return ParseBenchText(text.str(), std::filesystem::absolute(file).parent_path(), file.string());
}

BenchSession::BenchSession(Clock& clock, const std::filesystem::path& file,
                           std::optional<std::filesystem::path> capture_override, BoardBuilder build_board,
                           std::optional<std::filesystem::path> state_override)
    : bench_(std::make_unique<Bench>(clock)) {
    BenchFile parsed = ParseBenchFile(file);
    state_dir_ = state_override ? std::filesystem::absolute(*state_override) : parsed.state_dir;
    std::optional<std::filesystem::path> capture_dir = capture_override ? capture_override : parsed.capture_dir;
    if (capture_dir) std::filesystem::create_directories(*capture_dir);

    for (const BenchFileDevice& d : parsed.devices) {
        Device& dev = bench_->AddDevice(d.config);
        for (const auto& [address, value] : d.write_only) dev.SetWriteOnly(address, value);
        if (build_board) build_board(dev, d);
        if (state_dir_ && std::filesystem::exists(*state_dir_ / dev.Key())) {
            dev.LoadState(*state_dir_ / dev.Key());
        } else if (state_dir_) {
            dev.SaveState(*state_dir_ / dev.Key());  // a first run shows the state files at once
        }
        saved_version_[&dev] = dev.StateVersion();
        // A long session would fill memory with the in-memory capture; the files take its place.
        dev.EnableCapture(false);
        if (capture_dir) {
            auto out = std::make_unique<std::ofstream>(*capture_dir / (dev.Key() + ".pins"),
                                                       std::ios::binary | std::ios::trunc);
            std::ofstream* stream = out.get();
            dev.SetCaptureSink([stream](uint8_t b) { stream->put(char(b)); });
            captures_[&dev] = std::move(out);
        }
    }
    bench_->SetCloseHook([this](Device& d) {
        Save(d);
        if (auto it = captures_.find(&d); it != captures_.end()) it->second->flush();
    });
}

BenchSession::~BenchSession() {
    SaveChanged();
    for (auto& [dev, stream] : captures_) stream->flush();
}

void BenchSession::Save(Device& d) {
    if (!state_dir_) return;
    uint64_t v = d.StateVersion();
    if (saved_version_[&d] == v) return;
    d.SaveState(*state_dir_ / d.Key());
    saved_version_[&d] = v;
}

void BenchSession::SaveChanged() {
    std::lock_guard<std::recursive_mutex> lock(bench_->mutex());
    for (size_t i = 0; i < bench_->Size(); ++i) Save(bench_->At(i));
}

}  // namespace vantrel::emu
