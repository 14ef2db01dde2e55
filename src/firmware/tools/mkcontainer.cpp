// vantrel-mkcontainer: writes a synthetic firmware container for the bench and the tests.
//
//   vantrel-mkcontainer [--version TYPE=MAJOR.MINOR]... [--dense] OUTPUT
//
// TYPE is a firmware record number (0..20) or a device code (the record of that code's row; SYB and
// SYA name the same record). Each --version makes that record's FPGA image carry the given version
// instead of the catalogue's, so a unit programmed with it runs "old" firmware. --dense fills every
// byte of the FPGA images with the pattern instead of leaving holes (a large file).
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "firmware/catalogue.h"
#include "firmware/synthetic_container.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: vantrel-mkcontainer [--version TYPE=MAJOR.MINOR]... [--dense] OUTPUT\n"
                 "  TYPE: firmware record number 0..%zu or a device code (e.g. SYA)\n",
                 vantrel::kFirmwareCount - 1);
}

std::optional<uint32_t> Number(std::string_view s) {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::optional<uint32_t> Record(std::string_view type) {
    if (!type.empty() && std::isdigit(static_cast<unsigned char>(type[0]))) {
        std::optional<uint32_t> r = Number(type);
        if (r && *r < vantrel::kFirmwareCount) return r;
        return std::nullopt;
    }
    std::string code(type);
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::optional<uint32_t> row = vantrel::FindDeviceCode(code);
    if (!row) return std::nullopt;
    return vantrel::DEVICE_CODE_TABLE[*row].fw_index;
}

// TYPE=MAJOR.MINOR
std::optional<vantrel::SyntheticVersion> ParseVersion(std::string_view arg) {
    size_t eq = arg.find('=');
    size_t dot = arg.find('.', eq == std::string_view::npos ? 0 : eq);
    if (eq == std::string_view::npos || dot == std::string_view::npos) return std::nullopt;
    std::optional<uint32_t> record = Record(arg.substr(0, eq));
    std::optional<uint32_t> major = Number(arg.substr(eq + 1, dot - eq - 1));
    std::optional<uint32_t> minor = Number(arg.substr(dot + 1));
    if (!record || !major || !minor) return std::nullopt;
    return vantrel::SyntheticVersion{*record, *major, *minor};
}

}  // namespace

int main(int argc, char** argv) {
    vantrel::SyntheticContainerOptions options;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--version" && i + 1 < argc) {
            std::optional<vantrel::SyntheticVersion> v = ParseVersion(argv[++i]);
            if (!v) {
                std::fprintf(stderr, "vantrel-mkcontainer: bad --version '%s'\n", argv[i]);
                Usage();
                return 2;
            }
            options.versions.push_back(*v);
        } else if (arg == "--dense") {
            options.pattern_stride = 0;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            Usage();
            return 2;
        }
    }
    if (output.empty()) {
        Usage();
        return 2;
    }
    std::string error;
    if (!vantrel::WriteSyntheticContainer(output, options, &error)) {
        std::fprintf(stderr, "vantrel-mkcontainer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
