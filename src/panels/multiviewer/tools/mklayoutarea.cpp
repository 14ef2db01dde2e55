// vantrel-mklayoutarea: writes the factory-default layout area of a multiviewer, as a firmware update
// puts it into the unit's flash, for the bench's demo units (their flash starts with it).
//
//   vantrel-mklayoutarea --windows N [--sd16x9] [--gap G] OUTPUT
//
// N: the model's window count (1..16); --sd16x9: SD outputs drawn for 16:9 (default 4:3); G: the gap
// between windows in pixels (0..32, default 2). These are the layout editor's defaults when not given.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/file_io.h"
#include "panels/multiviewer/sya_layout_rom.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vantrel-mklayoutarea --windows N [--sd16x9] [--gap G] OUTPUT\n"
                         "  N: window count 1..16; G: gap 0..32 (default 2)\n");
    return 2;
}

std::optional<uint32_t> Number(std::string_view s, uint32_t min, uint32_t max) {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return std::nullopt;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<uint32_t> windows;
    bool sd43 = true;
    uint32_t gap = 2;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--windows" && i + 1 < argc) {
            windows = Number(argv[++i], 1, 16);
            if (!windows) return Usage();
        } else if (a == "--gap" && i + 1 < argc) {
            std::optional<uint32_t> g = Number(argv[++i], 0, 32);
            if (!g) return Usage();
            gap = *g;
        } else if (a == "--sd16x9") {
            sd43 = false;
        } else if (output.empty() && !a.empty() && a[0] != '-') {
            output = a;
        } else {
            return Usage();
        }
    }
    if (!windows || output.empty()) return Usage();
    const std::vector<uint8_t> area = vantrel::SYA_BuildDefaultLayoutArea(*windows, sd43, gap);
    std::string error;
    if (!vantrel::fileio::WriteFileAtomically(output, area, &error)) {
        std::fprintf(stderr, "vantrel-mklayoutarea: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
