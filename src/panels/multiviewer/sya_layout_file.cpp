#include "panels/multiviewer/sya_layout_file.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <type_traits>
#include <utility>

#include "panels/multiviewer/sya_layout_rom.h"

namespace vantrel {

namespace {

// --- the eight data lines of a window ---

struct FileField {
    uint32_t (*get)(const SYA_LAYOUT_TYPE&);
    void (*set)(SYA_LAYOUT_TYPE&, uint32_t);  // a Byte member keeps the low 8 bits, as the record's
                                              // narrower field then keeps its own low bits
};

template <auto Member>
constexpr FileField F() {
    using T = std::remove_reference_t<decltype(std::declval<SYA_LAYOUT_TYPE&>().*Member)>;
    return {[](const SYA_LAYOUT_TYPE& r) { return uint32_t(r.*Member); },
            [](SYA_LAYOUT_TYPE& r, uint32_t v) { r.*Member = T(v); }};
}

struct FileLine {
    std::array<FileField, 5> fields;
    size_t count;
};

using L = SYA_LAYOUT_TYPE;
constexpr FileField kNone{};
const std::array<FileLine, 8> kWindowLines{{
    {{F<&L::q_x>(), F<&L::q_y>(), F<&L::q_w>(), F<&L::q_h>(), kNone}, 4},
    {{F<&L::hd_in_aspect>(), F<&L::sd_in_aspect>(), kNone, kNone, kNone}, 2},
    {{F<&L::b_w>(), F<&L::b_h>(), kNone, kNone, kNone}, 2},
    {{F<&L::umd_x>(), F<&L::umd_y>(), F<&L::umd_s>(), kNone, kNone}, 3},
    {{F<&L::fs_x>(), F<&L::fs_y>(), F<&L::fs_s>(), kNone, kNone}, 3},
    {{F<&L::tally_x>(), F<&L::tally_y>(), F<&L::tally_s>(), kNone, kNone}, 3},
    {{F<&L::am_x1>(), F<&L::am_x2>(), F<&L::am_y1>(), F<&L::am_thickness>(), F<&L::am_length>()}, 5},
    {{F<&L::tc_x>(), F<&L::tc_y>(), F<&L::tc_s>(), kNone, kNone}, 3},
}};

constexpr size_t kMaxWords = 5;

// --- decoding ---

// The text as single-byte characters: UTF-8 (its mark dropped) as it stands; UTF-16 code units below 128
// as characters and every other unit as a separator, since only ASCII carries meaning here.
std::string Decode(std::string_view bytes) {
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    const bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
    if (!le && !be) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const uint8_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        const uint32_t unit = le ? (uint32_t{b} << 8 | a) : (uint32_t{a} << 8 | b);
        out.push_back(unit < 0x80 ? char(unit) : '\x01');
    }
    return out;
}

// Lines ended by CR LF, LF or CR; the last line may lack its end.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

bool IsWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

struct Words {
    std::array<std::string_view, kMaxWords> w{};
    size_t n = 0;  // words stored (at most kMaxWords; later words are ignored)
};

Words SplitWords(std::string_view line) {
    Words out;
    size_t i = 0;
    while (i < line.size() && out.n < kMaxWords) {
        while (i < line.size() && !IsWordChar(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && IsWordChar(line[i])) ++i;
        if (i > start) out.w[out.n++] = line.substr(start, i - start);
    }
    return out;
}

// A decimal number without sign that fits 32 bits.
bool ParseNumber(std::string_view word, uint32_t& value) {
    if (word.empty()) return false;
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
        if (v > UINT32_MAX) return false;
    }
    value = uint32_t(v);
    return true;
}

class Parser {
  public:
    explicit Parser(uint32_t num_windows) : num_windows_(num_windows) {}

    SyaLayoutFileResult Run(std::string_view bytes) {
        const std::string text = Decode(bytes);
        const std::vector<std::string_view> lines = SplitLines(text);
        // The whole expected text: a line that is only the beginning of it (or empty) is refused.
        if (lines.empty() || Trim(lines[0]) != kSyaLayoutFileHeader)
            return Fail(lines.empty() ? 0 : 1, "INVALID HEADER!");
        if (lines.size() < 2 || Trim(lines[1]) != kSyaLayoutFileVersion)
            return Fail(lines.size() < 2 ? 0 : 2, "INVALID VERSION!");
        for (size_t i = 2; i < lines.size(); ++i) {
            if (!Line(uint32_t(i + 1), lines[i])) return std::move(result_);
        }
        if (open_) {
            return Fail(0, "INVALID LAYOUT DATA: THE FILE ENDS INSIDE LAYOUT " +
                               std::to_string(section_.layout) + " OF " + std::to_string(section_.windows) +
                               " WINDOWS IN MODE " + std::to_string(section_.mode) + "!");
        }
        result_.ok = true;
        result_.complete = result_.windows_named > 0;
        for (uint32_t m = 0; m < kSyaModes; ++m)
            for (uint32_t w = 1; w <= result_.windows_named; ++w)
                for (uint32_t l = 0; l < kSyaLayoutsPerMode; ++l) result_.complete &= bool(named_[Named(m, w, l)]);
        return std::move(result_);
    }

  private:
    SyaLayoutFileResult Fail(uint32_t line, const std::string& message) {
        Set(line, message);
        return std::move(result_);
    }
    void Set(uint32_t line, const std::string& message) {
        result_ = {};
        result_.error = message;
        result_.error_line = line;
    }
    bool Refuse(uint32_t line, const std::string& reason) {
        Set(line, "INVALID LAYOUT DATA IN LINE " + std::to_string(line) + ": " + reason + "!");
        return false;
    }

    // The number after a keyword.
    bool Argument(uint32_t line, const Words& words, uint32_t& value) {
        if (words.n < 2) return Refuse(line, std::string(words.w[0]) + " WITHOUT ITS NUMBER");
        if (!ParseNumber(words.w[1], value))
            return Refuse(line, "\"" + std::string(words.w[1]) + "\" IS NOT A NUMBER");
        return true;
    }

    bool Line(uint32_t line, std::string_view text) {
        const Words words = SplitWords(text);
        if (open_) return Data(line, words);
        if (words.n == 0) return true;
        const std::string_view key = words.w[0];
        uint32_t v = 0;
        if (key == "MODE") {
            if (!Argument(line, words, v)) return false;
            mode_ = v, mode_ok_ = v < kSyaModes;
        } else if (key == "WINDOWS" && mode_ok_) {
            if (!Argument(line, words, v)) return false;
            windows_ = v, windows_ok_ = v >= 1 && v <= num_windows_ && v <= kSyaMaxWindows;
            windows_named_ = v >= 1 && v <= kSyaMaxWindows;
            if (windows_named_) result_.windows_named = std::max(result_.windows_named, v);
        } else if (key == "LAYOUT" && mode_ok_ && windows_named_ && !windows_ok_) {
            // A layout of a window count this unit lacks: skipped, but counted for `complete`.
            if (!Argument(line, words, v)) return false;
            if (v < kSyaLayoutsPerMode) named_[Named(mode_, windows_, v)] = true;
        } else if (key == "LAYOUT" && mode_ok_ && windows_ok_) {
            if (!Argument(line, words, v)) return false;
            if (v < kSyaLayoutsPerMode) {
                named_[Named(mode_, windows_, v)] = true;
                open_ = true;
                section_ = {mode_, windows_, v, {}};
                section_.records.reserve(windows_);
                record_ = {};
                line_index_ = 0;
            }
        }
        return true;  // any other line is skipped
    }

    bool Data(uint32_t line, const Words& words) {
        const FileLine& expected = kWindowLines[line_index_];
        if (words.n < expected.count) {
            return Refuse(line, "WINDOW " + std::to_string(section_.records.size() + 1) + " OF LAYOUT " +
                                    std::to_string(section_.layout) + " NEEDS " + std::to_string(expected.count) +
                                    " VALUES, THE LINE HOLDS " + std::to_string(words.n));
        }
        for (size_t f = 0; f < expected.count; ++f) {
            uint32_t v = 0;
            if (!ParseNumber(words.w[f], v))
                return Refuse(line, "\"" + std::string(words.w[f]) + "\" IS NOT A NUMBER");
            expected.fields[f].set(record_, v);
        }
        if (++line_index_ < kWindowLines.size()) return true;
        // Each value as the unit will hold it: the unit's own layouts (an erased area, a factory meter
        // wrapped past the raster) carry values outside the raster, and a file must restore them.
        section_.records.push_back(SYA_StoredWindow(record_, num_windows_));
        record_ = {};
        line_index_ = 0;
        if (section_.records.size() == section_.windows) {
            result_.sections.push_back(std::move(section_));
            section_ = {};
            open_ = false;
        }
        return true;
    }

    static size_t Named(uint32_t mode, uint32_t windows, uint32_t layout) {
        return (size_t(mode) * kSyaMaxWindows + (windows - 1)) * kSyaLayoutsPerMode + layout;
    }

    const uint32_t num_windows_;
    SyaLayoutFileResult result_;
    bool windows_named_ = false;  // the last WINDOWS line named a count from 1 to 16
    std::bitset<size_t(kSyaModes) * kSyaMaxWindows * kSyaLayoutsPerMode> named_;  // layouts the file names
    uint32_t mode_ = 0, windows_ = 0;
    bool mode_ok_ = false, windows_ok_ = false;
    bool open_ = false;
    SyaLayoutSection section_;
    SYA_LAYOUT_TYPE record_{};
    size_t line_index_ = 0;
};

}  // namespace

SyaLayoutFileResult ParseLayoutFile(std::string_view text, uint32_t num_windows) {
    return Parser(num_windows).Run(text);
}

std::string SYA_LayoutFileText(std::span<const uint8_t> area, uint32_t num_windows) {
    std::string out = "\xEF\xBB\xBF";
    auto line = [&](std::string_view s) {
        out.append(s);
        out.append("\r\n");
    };
    line(kSyaLayoutFileHeader);
    line(kSyaLayoutFileVersion);
    for (uint32_t m = 0; m < kSyaModes; ++m) {
        line("MODE " + std::to_string(m));
        for (uint32_t w = 1; w <= num_windows; ++w) {
            line("WINDOWS " + std::to_string(w));
            for (uint32_t l = 0; l < kSyaLayoutsPerMode; ++l) {
                line("LAYOUT " + std::to_string(l));
                const uint32_t address = SYA_LayoutAddress(m, w, l);
                for (uint32_t k = 0; k < w; ++k) {
                    const SYA_LAYOUT_TYPE r =
                        SYA_UnpackWindow(area, address + k * kSyaRecordSize, num_windows);
                    for (const FileLine& fl : kWindowLines) {
                        std::string s;
                        for (size_t f = 0; f < fl.count; ++f) {
                            if (f) s.push_back(' ');
                            s += std::to_string(fl.fields[f].get(r));
                        }
                        line(s);
                    }
                }
            }
        }
    }
    return out;
}

void SYA_ApplyLayoutSections(std::span<const SyaLayoutSection> sections, std::span<uint8_t> area,
                             uint32_t num_windows, bool sd43) {
    for (const SyaLayoutSection& s : sections) {
        if (s.mode >= kSyaModes || s.layout >= kSyaLayoutsPerMode || s.windows < 1 ||
            s.windows > num_windows || s.windows > kSyaMaxWindows || s.records.size() != s.windows)
            continue;
        const uint32_t address = SYA_LayoutAddress(s.mode, s.windows, s.layout);
        if (uint64_t{address} + uint64_t{s.windows} * kSyaRecordSize > area.size()) continue;
        SyaScaleFactors sf{};
        SYA_CalcScaleFactors(s.mode, s.windows, s.records, sf, num_windows, sd43);
        for (uint32_t k = 0; k < s.windows; ++k)
            SYA_PackWindow(area, address + k * kSyaRecordSize, s.records[k], sf[k], num_windows);
    }
}

}  // namespace vantrel
