#include "panels/extended/yra_format.h"

#include <array>
#include <span>

#include "panels/extended/yra_items.h"

namespace vantrel::yra {

namespace {

struct CodeName {
    uint8_t code;
    std::string_view name;
};

// HD names by code, whole-rate and fractional-rate groups (both layouts).
constexpr CodeName kHdWhole[] = {
    {4, "HD 1920x1080i60"},    {6, "HD 1920x1080i50"},    {16, "HD 1920x1080psf30"}, {18, "HD 1920x1080psf25"},
    {19, "HD 1920x1080psf24"}, {24, "HD 2048x1080psf30"}, {26, "HD 2048x1080psf25"}, {27, "HD 2048x1080psf24"},
    {32, "HD 1920x1080p30"},   {34, "HD 1920x1080p25"},   {35, "HD 1920x1080p24"},   {40, "HD 2048x1080p30"},
    {42, "HD 2048x1080p25"},   {43, "HD 2048x1080p24"},   {48, "HD 1280x720p60"},    {50, "HD 1280x720p50"},
    {51, "HD 1280x720p30"},    {53, "HD 1280x720p25"},    {54, "HD 1280x720p24"},
};
constexpr CodeName kHdFractional[] = {
    {5, "HD 1920x1080i59.94"},   {17, "HD 1920x1080psf29.97"}, {20, "HD 1920x1080psf23.98"},
    {25, "HD 2048x1080psf29.97"}, {28, "HD 2048x1080psf23.98"}, {33, "HD 1920x1080p29.97"},
    {36, "HD 1920x1080p23.98"},   {41, "HD 2048x1080p29.97"},   {44, "HD 2048x1080p23.98"},
    {49, "HD 1280x720p59.94"},    {52, "HD 1280x720p29.97"},    {55, "HD 1280x720p23.98"},
};
// 3G names follow the level prefix "3G-A " or "3G-B ".
constexpr CodeName k3GWhole[] = {
    {32, "1920x1080p60"}, {34, "1920x1080p50"}, {40, "2048x1080p60"}, {42, "2048x1080p50"}};
constexpr CodeName k3GFractional[] = {{33, "1920x1080p59.94"}, {41, "2048x1080p59.94"}};
constexpr CodeName k6GWhole[] = {
    {32, "6G 3840x2160p30"}, {34, "6G 3840x2160p25"}, {35, "6G 3840x2160p24"},
    {40, "6G 4096x2160p30"}, {42, "6G 4096x2160p25"}, {43, "6G 4096x2160p24"},
};
constexpr CodeName k6GFractional[] = {
    {33, "6G 3840x2160p29.97"}, {36, "6G 3840x2160p23.98"}, {41, "6G 4096x2160p29.97"}, {44, "6G 4096x2160p23.98"}};
constexpr CodeName k12GWhole[] = {
    {32, "12G 3840x2160p60"}, {34, "12G 3840x2160p50"}, {40, "12G 4096x2160p60"}, {42, "12G 4096x2160p50"}};
constexpr CodeName k12GFractional[] = {{33, "12G 3840x2160p59.94"}, {41, "12G 4096x2160p59.94"}};

// One resolution of a computer-format table: its codes run from `first` on, one per rate; the rates
// are listed as the unit's status texts write them, separated by blanks.
struct ComputerRow {
    uint16_t first;
    std::string_view resolution;
    std::string_view rates;
};

constexpr ComputerRow kComputerPQ3G[] = {
    {0, "640x350", "85.08"},
    {1, "640x360", "84.48"},
    {2, "640x400", "85.08 84.74 59.94"},
    {5, "640x480", "85.01 84.60 75 75 74.77 72.81 66.67 66.62 60 59.94"},
    {15, "640x870", "75"},
    {16, "720x350", "70.09"},
    {17, "720x400", "87.85 85.04 70.09 59.94"},
    {21, "720x480", "59.94"},
    {22, "768x480", "84.50 74.71 59.90 59.87"},
    {26, "800x600", "119.97 85.06 84.90 75 74.91 72.19 60.32 59.86 59.84 56.25 49.92"},
    {37, "832x624", "75.09"},
    {38, "848x480", "84.75 74.77 60 59.74 59.66 49.54"},
    {44, "960x600", "84.68 74.84 59.96 59.63 49.65"},
    {49, "1024x576", "84.75 74.80 59.90 59.82 49.81"},
    {54, "1024x640", "84.69 74.85 59.92 59.89 49.86"},
    {59, "1024x768", "119.99 85.00 84.89 77.07 75.78 75.03 75.02 74.93 74.92 74.90 71.80 70.07 70.01 60.00 60 59.92 59.87 59.28 49.98"},
    {78, "1024x1024", "61.40 60.00"},
    {80, "1064x600", "84.91 74.95 59.86 59.82 49.71"},
    {85, "1152x720", "84.92 74.72 59.97 59.92 49.76"},
    {90, "1152x864", "85.00 75 70.01 59.96 59.80"},
    {95, "1152x870", "75.06"},
    {96, "1152x900", "76.15 76.05 66.00 65.95"},
    {100, "1184x884", "76.05 60"},
    {102, "1224x768", "84.79 74.77 59.91 59.82 49.81"},
    {107, "1280x720", "84.85 74.78 59.98 59.86 49.83"},
    {112, "1280x768", "119.80 84.84 74.89 59.99 59.87 49.93"},
    {118, "1280x800", "119.91 84.88 74.93 59.91 59.81 49.95"},
    {124, "1280x960", "85.00 84.86 75 74.86 60 59.94 59.92 49.85"},
    {132, "1280x1024", "85.02 84.84 76.18 76.11 75.02 74.90 74.11 72.37 72.00 67.00 66.72 66.68 60.02 60.00 60.00 59.98 59.96 59.89 49.84"},
    {151, "1360x768", "119.97 84.88 74.89 60.02 59.96 59.80 49.89"},
    {158, "1366x768", "60 59.79"},
    {160, "1400x1050", "74.87 59.98 59.95 49.97"},
    {164, "1440x900", "84.84 74.98 59.90 59.89"},
    {168, "1440x1080", "60.00"},
    {169, "1536x960", "74.84 59.98 59.91 49.93"},
    {173, "1600x900", "60"},
    {174, "1600x1000", "59.91 59.87 49.93"},
    {177, "1600x1200", "60 59.92 59.87 49.92"},
    {181, "1664x1248", "60.00"},
    {182, "1680x1050", "59.95 59.88 49.97"},
    {185, "1680x1080", "60.00"},
    {186, "1704x960", "59.98 59.87 49.96"},
    {189, "1728x1080", "59.95 59.94 49.92"},
    {192, "1800x1350", "59.96"},
    {193, "1864x1050", "59.98 59.93 49.91"},
    {196, "1920x1080", "59.93 49.93"},
    {198, "1920x1200", "59.95 49.97 49.93"},
    {201, "2048x1152", "60 59.91 49.98"},
};

constexpr ComputerRow kComputerTwine[] = {
    {0, "640x350", "85.08"},
    {1, "640x360", "84.48"},
    {2, "640x400", "85.08 84.74 59.94"},
    {5, "640x480", "85.01 84.60 75.00 75.00 74.77 72.81 66.67 66.62 60.00 59.94"},
    {15, "640x870", "75.00"},
    {16, "720x350", "70.09"},
    {17, "720x400", "87.85 85.04 70.09 59.94"},
    {21, "720x480", "59.94"},
    {22, "768x480", "84.50 74.71 59.90 59.87"},
    {26, "800x600", "119.97 85.06 84.90 75.00 74.91 72.19 60.32 59.86 59.84 56.25 49.92"},
    {37, "832x624", "75.09"},
    {38, "848x480", "84.75 74.77 60.00 59.74 59.66 49.54"},
    {44, "960x600", "84.68 74.84 59.96 59.63 49.65"},
    {49, "1024x576", "84.75 74.80 59.90 59.82 49.81"},
    {54, "1024x640", "84.69 74.85 59.92 59.89 49.86"},
    {59, "1024x768", "119.99 85.00 84.89 77.07 75.78 75.03 75.02 74.93 74.92 74.90 71.80 70.07 70.01 60.00 60.00 59.92 59.87 59.28 49.98"},
    {78, "1024x1024", "61.40 60.00"},
    {80, "1064x600", "84.91 74.95 59.86 59.82 49.71"},
    {85, "1152x720", "84.92 74.72 59.97 59.92 49.76"},
    {90, "1152x864", "85.00 75.00 70.01 59.96 59.80"},
    {95, "1152x870", "75.06"},
    {96, "1152x900", "76.15 76.05 66.00 65.95"},
    {100, "1184x884", "76.05 60.00"},
    {102, "1200x1600", "75.50 66.32"},
    {104, "1224x768", "84.79 74.77 59.91 59.82 49.81"},
    {109, "1280x720", "84.85 74.78 59.98 59.86 49.83"},
    {114, "1280x768", "119.80 84.84 74.89 59.99 59.87 49.93"},
    {120, "1280x800", "119.91 84.88 74.93 59.91 59.81 49.95"},
    {126, "1280x960", "119.84 85.00 84.86 75.00 74.86 60.00 59.94 59.92 49.85"},
    {135, "1280x1024", "119.96 85.02 84.84 76.18 76.11 75.02 75.02 74.90 74.11 72.37 72.00 67.00 67.00 66.72 66.68 60.02 60.00 60.00 59.98 59.96 59.89 49.84"},
    {157, "1360x768", "119.97 84.88 74.89 60.02 59.96 59.80 49.89"},
    {164, "1366x768", "60.00 59.79"},
    {166, "1400x1050", "119.90 84.96 74.87 59.98 59.95 49.97"},
    {172, "1440x900", "119.85 84.84 74.98 59.90 59.89"},
    {177, "1440x1080", "60.00"},
    {178, "1536x960", "84.88 74.84 59.98 59.91 49.93"},
    {183, "1600x900", "60.00"},
    {184, "1600x1000", "84.89 74.84 59.91 59.87 49.93"},
    {189, "1600x1200", "119.92 85.00 84.95 80.00 75.00 74.98 73.01 70.00 65.00 60.00 59.92 59.87 49.92"},
    {202, "1600x1280", "66.93"},
    {203, "1664x1248", "76.02 60.00"},
    {205, "1680x1050", "119.99 84.94 74.89 59.95 59.88 49.97"},
    {211, "1680x1080", "60.00"},
    {212, "1704x960", "84.92 74.87 59.98 59.87 49.96"},
    {217, "1728x1080", "84.88 74.91 59.95 59.94 49.92"},
    {222, "1792x1344", "75.00 60.00"},
    {224, "1800x1350", "84.89 74.90 59.96 59.94 49.97"},
    {229, "1856x1392", "75.00 60.00"},
    {231, "1864x1050", "84.93 74.92 59.98 59.93 49.91"},
    {236, "1868x1200", "85.00 75.00"},
    {238, "1920x1080", "85.00 84.88 75.00 74.91 60.00 59.96 59.93 49.93"},
    {246, "1920x1200", "85.00 84.93 75.00 74.93 59.95 59.88 49.97 49.93"},
    {254, "1920x1234", "85.00 75.00"},
    {256, "1920x1440", "75.00 74.95 60.00 59.97 59.97 49.98"},
    {262, "2048x1152", "84.94 75.01 60.00 59.91 59.90 49.98"},
    {268, "2048x1280", "74.95 59.96 59.92 49.91"},
    {272, "2048x1536", "60.00 60.00 59.98 59.95 49.98"},
    {277, "2128x1200", "74.98 59.99 59.52 49.91"},
    {281, "2304x1440", "59.96 59.94 49.99"},
    {284, "2456x1536", "59.94 49.95"},
    {286, "2560x1440", "59.95 49.96"},
    {288, "2560x1536", "59.98"},
    {289, "2560x1600", "59.97 49.95"},
    {291, "2728x1536", "59.99 49.97"},
    {293, "3840x2160", "29.98"},
};

enum class Group : uint8_t { None, SD, ED, Computer, HD, HDFractional, G3, G3Fractional, G6, G6Fractional, G12, G12Fractional };

struct Layout {
    uint8_t lock_bit;
    uint8_t group_shift, group_mask;  // the group number is (b >> shift) & mask
    uint8_t level_b_bit;
    int ninth_bit;  // -1: none
    std::array<Group, 16> groups;
    std::span<const ComputerRow> computer;
};

using G = Group;
constexpr Layout kPQ3G{4, 1, 0x07, 0, -1,
                       {G::SD, G::None, G::ED, G::Computer, G::HD, G::HDFractional, G::G3, G::G3Fractional},
                       kComputerPQ3G};
constexpr Layout kTwine{6, 2, 0x0F, 1, 0,
                        {G::SD, G::None, G::None, G::None, G::ED, G::None, G::Computer, G::None, G::HD,
                         G::HDFractional, G::G3, G::G3Fractional, G::G6, G::G6Fractional, G::G12, G::G12Fractional},
                        kComputerTwine};

const Layout& LayoutData(StatusLayout layout) { return layout == StatusLayout::PQ3G ? kPQ3G : kTwine; }

std::string_view Lookup(std::span<const CodeName> table, uint8_t code) {
    for (const CodeName& c : table)
        if (c.code == code) return c.name;
    return {};
}

// The n-th blank-separated word of `words`, or nothing.
std::string_view Word(std::string_view words, uint32_t n) {
    size_t start = 0;
    for (;;) {
        const size_t end = words.find(' ', start);
        if (n == 0) return words.substr(start, end == std::string_view::npos ? words.npos : end - start);
        if (end == std::string_view::npos) return {};
        start = end + 1;
        --n;
    }
}

// "WxH" inside a format name or list entry: the first run of digits followed by "x" and digits.
std::string_view Resolution(std::string_view text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < text.size(); ++i) {
        if (!digit(text[i]) || (i > 0 && digit(text[i - 1]))) continue;
        size_t j = i;
        while (j < text.size() && digit(text[j])) ++j;
        if (j + 1 >= text.size() || text[j] != 'x' || !digit(text[j + 1])) continue;
        size_t k = j + 1;
        while (k < text.size() && digit(text[k])) ++k;
        return text.substr(i, k - i);
    }
    return {};
}

// The name a recognised code has, or an empty string.
std::string FormatName(uint8_t a, uint8_t b, const Layout& L, StatusLayout layout) {
    const Group group = L.groups[(b >> L.group_shift) & L.group_mask];
    const bool ninth = L.ninth_bit >= 0 && ((b >> L.ninth_bit) & 1);
    const std::string_view prefix = ((b >> L.level_b_bit) & 1) ? "3G-B " : "3G-A ";
    std::string_view name;
    switch (group) {
        case G::None:
            return {};
        case G::SD:
            return std::string(a == 0 && !ninth ? "SD 720x480i59.94" : "SD 720x576i50");
        case G::ED:
            return std::string(a == 0 && !ninth ? "ED 720x480p59.94" : "ED 720x576p50");
        case G::Computer:
            return ComputerFormatName(ninth ? 256u + a : a, layout).value_or(std::string());
        default:
            break;
    }
    if (ninth) return {};  // the ninth bit belongs to computer codes only
    switch (group) {
        case G::HD:
            name = Lookup(kHdWhole, a);
            break;
        case G::HDFractional:
            name = Lookup(kHdFractional, a);
            break;
        case G::G3:
        case G::G3Fractional: {
            const std::string_view n = Lookup(group == G::G3 ? std::span<const CodeName>(k3GWhole) : k3GFractional, a);
            return n.empty() ? std::string() : std::string(prefix) + std::string(n);
        }
        case G::G6:
            name = Lookup(k6GWhole, a);
            break;
        case G::G6Fractional:
            name = Lookup(k6GFractional, a);
            break;
        case G::G12:
            name = Lookup(k12GWhole, a);
            break;
        case G::G12Fractional:
            name = Lookup(k12GFractional, a);
            break;
        default:
            break;
    }
    return std::string(name);
}

}  // namespace

std::optional<std::string> ComputerFormatName(uint32_t code, StatusLayout layout) {
    for (const ComputerRow& row : LayoutData(layout).computer) {
        if (code < row.first) break;
        const std::string_view rate = Word(row.rates, code - row.first);
        if (!rate.empty()) return std::string(row.resolution) + "p" + std::string(rate);
    }
    return std::nullopt;
}

std::optional<uint8_t> InputModeRowOf(std::string_view format_name, StatusLayout layout) {
    const std::string_view wanted = Resolution(format_name);
    if (wanted.empty()) return std::nullopt;
    const ItemList rows = InputModeItems(layout == StatusLayout::PQ3G);
    for (size_t i = 0; i < rows.size(); ++i)
        if (Resolution(rows[i]) == wanted) return static_cast<uint8_t>(i);
    return std::nullopt;
}

std::string CalcFormatString(uint8_t a, uint8_t b, StatusLayout layout, bool& locked, uint8_t& format_index) {
    const Layout& L = LayoutData(layout);
    locked = ((b >> L.lock_bit) & 1) != 0;
    format_index = 0;
    if (!locked) return std::string(kUnlockedText);
    std::string name = FormatName(a, b, L, layout);
    const std::optional<uint8_t> row = name.empty() ? std::nullopt : InputModeRowOf(name, layout);
    if (!row) return std::string(kUnlockedText);  // locked to a code the tables do not name
    format_index = *row;
    return name;
}

InputFormat DecodeInputFormat(uint8_t a, uint8_t b, StatusLayout layout) {
    InputFormat f;
    f.text = CalcFormatString(a, b, layout, f.locked, f.format_index);
    return f;
}

std::string HdmiInputTypeText(bool hdmi_locked, uint8_t byte20) {
    if (!hdmi_locked) return {};
    static constexpr std::string_view kSampling[] = {"8-bit RGB 4:4:4", "12-bit YCbCr 4:2:2", "8-bit YCbCr 4:4:4",
                                                     "8-bit RGB 4:4:4"};
    static constexpr std::string_view kColorimetry[] = {"", " / ITU-R BT.601", " / ITU-R BT.709", " / ITU-R BT.2020"};
    return std::string(kSampling[byte20 & 3]) + std::string(kColorimetry[(byte20 >> 2) & 3]);
}

}  // namespace vantrel::yra
