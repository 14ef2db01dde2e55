// Layout files: the text of a whole unit, byte for byte at its start, the round trip through the
// reader back into the layout area, what the reader skips and what it refuses.
#include "panels/multiviewer/sya_layout_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "panels/multiviewer/sya_layout_rom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vantrel {
namespace {

std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string s;
    for (const std::string& l : lines) s += l + end;
    return s;
}

// The first window of mode 0's one-window layout 1 as the factory defaults give it (4:3 SD output).
const std::vector<std::string> kDefaultWindow = {
    "0 0 720 480", "0 2", "0 0", "232 440 1", "36 24 1", "36 440 15", "36 683 115 3 4", "0 0 0"};

TEST(SyaLayoutFileText, StartsWithMarkHeaderVersionAndTheFirstLayoutInCrLfLines) {
    const std::vector<uint8_t> area = SYA_BuildDefaultLayoutArea(4, true, 2);
    const std::string text = SYA_LayoutFileText(area, 4);
    std::vector<std::string> first = {"KALVORINE DESIGN MULTI-VIEWER LAYOUT", "VERSION 1 0 0", "MODE 0",
                                      "WINDOWS 1", "LAYOUT 0"};
    first.insert(first.end(), kDefaultWindow.begin(), kDefaultWindow.end());
    first.push_back("LAYOUT 1");
    const std::string expected = "\xEF\xBB\xBF" + Lines(first);
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // Every line ends in CR LF, no bare LF or CR anywhere.
    size_t crlf = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
        if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
        crlf += text[i] == '\n';
    }
    // 2 + 4 modes + 4 x 4 window counts + 4 x 4 x 32 sections + 4 x 32 x 8 x (4 x 5 / 2) window lines.
    EXPECT_EQ(crlf, 2u + 4 + 16 + 512 + 10240);
    // The last section is layout 31 of 4 windows in mode 3.
    const size_t last = text.rfind("LAYOUT ");
    EXPECT_EQ(text.substr(last, 11), "LAYOUT 31\r\n");
    EXPECT_EQ(text.rfind("MODE "), text.find("MODE 3\r\n"));
    EXPECT_EQ(text.rfind("WINDOWS "), text.rfind("WINDOWS 4\r\n"));
}

TEST(SyaLayoutFileText, WholeUnitRoundTripsIntoAnIdenticalLayoutArea) {
    for (uint32_t n : {4u, 6u}) {
        SCOPED_TRACE(std::to_string(n) + " windows");
        std::vector<uint8_t> area = SYA_BuildDefaultLayoutArea(n, true, 2);
        // An edited layout among the defaults.
        SyaLayoutSection edited{2, 3, 9, {}};
        for (uint32_t k = 0; k < 3; ++k) {
            SYA_LAYOUT_TYPE r = SYA_UnpackWindow(area, SYA_LayoutAddress(2, 3, 9) + k * 128, n);
            r.q_x += 1, r.b_w = 7, r.umd_x = 100 + k, r.tc_x = 5, r.tc_y = 6, r.tc_s = 1;
            edited.records.push_back(r);
        }
        const SyaLayoutSection sections[] = {edited};
        SYA_ApplyLayoutSections(sections, area, n, true);

        const SyaLayoutFileResult parsed = ParseLayoutFile(SYA_LayoutFileText(area, n), n);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.sections.size(), 4u * n * 32);
        EXPECT_EQ(parsed.sections[4 * 0 + 0].mode, 0u);
        std::vector<uint8_t> copy(area.size(), 0xFF);
        SYA_ApplyLayoutSections(parsed.sections, copy, n, true);
        EXPECT_TRUE(copy == area) << "the layout area did not survive the file";
        const auto found = std::find_if(parsed.sections.begin(), parsed.sections.end(), [](const auto& s) {
            return s.mode == 2 && s.windows == 3 && s.layout == 9;
        });
        ASSERT_NE(found, parsed.sections.end());
        EXPECT_EQ(*found, edited);
    }
}

// A small valid file: MODE 2, WINDOWS 3, LAYOUT 5 and its 24 data lines.
std::vector<std::string> SmallFile() {
    std::vector<std::string> l = {"KALVORINE DESIGN MULTI-VIEWER LAYOUT", "VERSION 1 0 0", "MODE 2",
                                  "WINDOWS 3", "LAYOUT 5"};
    for (int k = 0; k < 3; ++k) {
        const int x = 400 * k;
        l.insert(l.end(), {std::to_string(x) + " 10 400 300", "0 2", "4 4", std::to_string(x + 10) + " 270 0",
                           std::to_string(x + 10) + " 20 0", std::to_string(x + 10) + " 200 7",
                           std::to_string(x + 5) + " " + std::to_string(x + 390) + " 30 0 3", "0 0 0"});
    }
    return l;
}

TEST(SyaLayoutFileParse, OneSectionChangesOnlyItsLayout) {
    const std::vector<uint8_t> before = SYA_BuildDefaultLayoutArea(6, true, 2);
    std::vector<uint8_t> area = before;
    const SyaLayoutFileResult parsed = ParseLayoutFile("\xEF\xBB\xBF" + Lines(SmallFile()), 6);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.sections.size(), 1u);
    EXPECT_EQ(parsed.windows_named, 3u);
    EXPECT_FALSE(parsed.complete) << "one layout of a hand-made file";
    EXPECT_EQ(parsed.sections[0].records[2].q_x, 800u);
    EXPECT_EQ(parsed.sections[0].records[2].am_length, 3u);
    SYA_ApplyLayoutSections(parsed.sections, area, 6, true);
    const uint32_t start = SYA_LayoutAddress(2, 3, 5), end = start + 3 * 128;
    for (uint32_t i = 0; i < area.size(); ++i) {
        if (i >= start && i < end) continue;
        ASSERT_EQ(area[i], before[i]) << "byte " << i << " outside the layout changed";
    }
    EXPECT_FALSE(std::equal(area.begin() + start, area.begin() + end, before.begin() + start));
    EXPECT_EQ(SYA_UnpackWindow(area, start + 256, 6), parsed.sections[0].records[2]);
}

TEST(SyaLayoutFileParse, AcceptedVariations) {
    struct Case {
        const char* what;
        std::function<std::string()> text;
        size_t sections;
    };
    auto with = [](std::function<void(std::vector<std::string>&)> change, const char* end = "\r\n",
                   std::string mark = "\xEF\xBB\xBF") {
        return [=] {
            std::vector<std::string> l = SmallFile();
            change(l);
            return mark + Lines(l, end);
        };
    };
    auto utf16 = [](const std::string& s, bool le) {
        std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : s) {
            if (le)
                out += c, out += '\0';
            else
                out += '\0', out += c;
        }
        return out;
    };
    const Case cases[] = {
        {"as written", with([](auto&) {}), 1},
        {"header and version followed by blanks", with([](auto& l) {
             l[0] += "   ";
             l[1] += "\t ";
         }),
         1},
        {"without a mark, LF lines", with([](auto&) {}, "\n", ""), 1},
        {"CR lines", with([](auto&) {}, "\r"), 1},
        {"commas separate, a sixth word is ignored", with([](auto& l) {
             l[5] = "0,10,400,300,  77, 88";
             l[11] = "5;390;30;0;3;9";
         }),
         1},
        {"WINDOWS 7 on a 6-window unit skips until a valid count", with([](auto& l) {
             l.insert(l.begin() + 2, {"MODE 1", "WINDOWS 7", "LAYOUT 0", "junk"});
         }),
         1},
        {"LAYOUT 32 is skipped with its data lines", with([](auto& l) {
             std::vector<std::string> s = {"LAYOUT 32"};
             s.insert(s.end(), l.begin() + 5, l.end());
             l.insert(l.end(), s.begin(), s.end());
         }),
         1},
        {"MODE 4 skips the sections", with([](auto& l) { l[2] = "MODE 4"; }), 0},
        {"MODE and WINDOWS stay for the next LAYOUT", with([](auto& l) {
             std::vector<std::string> s = {"LAYOUT 6"};
             s.insert(s.end(), l.begin() + 5, l.end());
             l.insert(l.end(), s.begin(), s.end());
         }),
         2},
        {"UTF-16 LE", [&] { return utf16(Lines(SmallFile()), true); }, 1},
        {"UTF-16 BE", [&] { return utf16(Lines(SmallFile()), false); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SyaLayoutFileResult r = ParseLayoutFile(c.text(), 6);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.sections.size(), c.sections);
    }
}

TEST(SyaLayoutFileParse, RefusesBadInputWithAMessageAndNoSections) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> change;
        std::string message;  // a part of the message
        uint32_t line;
    };
    const Case cases[] = {
        {"empty file", [](auto& l) { l.clear(); }, "INVALID HEADER!", 0},
        {"header only begun", [](auto& l) { l[0] = "KALVORINE DESIGN"; }, "INVALID HEADER!", 1},
        {"another header", [](auto& l) { l[0] = "SETTINGS"; }, "INVALID HEADER!", 1},
        {"lower-case header", [](auto& l) { l[0] = "kalvorine design multi-viewer layout"; },
         "INVALID HEADER!", 1},
        {"another version", [](auto& l) { l[1] = "VERSION 2 0 0"; }, "INVALID VERSION!", 2},
        {"no version line", [](auto& l) { l.resize(1); }, "INVALID VERSION!", 0},
        {"truncated inside a window", [](auto& l) { l.resize(l.size() - 3); }, "ENDS INSIDE LAYOUT 5", 0},
        {"truncated between windows", [](auto& l) { l.resize(l.size() - 8); }, "ENDS INSIDE LAYOUT 5", 0},
        {"too few values", [](auto& l) { l[5] = "0 10 400"; }, "NEEDS 4 VALUES, THE LINE HOLDS 3", 6},
        {"blank line in a block", [](auto& l) { l[7] = ""; }, "NEEDS 2 VALUES, THE LINE HOLDS 0", 8},
        {"a word that is not a number", [](auto& l) { l[5] = "0 1O 400 300"; }, "\"1O\" IS NOT A NUMBER", 6},
        {"a number beyond 32 bits", [](auto& l) { l[5] = "0 10 4294967296 300"; }, "IS NOT A NUMBER", 6},
        {"MODE without its number", [](auto& l) { l[2] = "MODE"; }, "MODE WITHOUT ITS NUMBER", 3},
        {"LAYOUT with a word", [](auto& l) { l[4] = "LAYOUT five"; }, "\"five\" IS NOT A NUMBER", 5},
        {"garbage after the header",
         [](auto& l) {
             l[4] = "LAYOUT 5";
             l[5] = "\x01\x02\xff\xfe";
         },
         "NEEDS 4 VALUES", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> l = SmallFile();
        c.change(l);
        const SyaLayoutFileResult r = ParseLayoutFile("\xEF\xBB\xBF" + Lines(l), 6);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.sections.empty());
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_EQ(r.error_line, c.line);
    }
    // Binary garbage without any structure.
    const std::string junk("\x00\xff\x13\x37\r\n\x80\x81", 8);
    const SyaLayoutFileResult r = ParseLayoutFile(junk, 6);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "INVALID HEADER!");
}

// Values the raster does not hold are kept as the unit's record keeps them: the low bits of each field
// (11 for positions, 2 for aspects and text sizes, 6 for the tally, 5 and 4 for the meter), the window's
// end column and line as stored. Expected values worked out by hand from those widths.
TEST(SyaLayoutFileParse, ValuesAreKeptWithTheirFieldsWidths) {
    struct Case {
        const char* what;
        size_t line;       // index in SmallFile() (window 1 of the section)
        std::string text;  // the line's new text
        std::function<void(SYA_LAYOUT_TYPE&)> expect;  // what the first record then holds
    };
    const Case cases[] = {
        {"a window past the right edge", 5, "1000 10 400 300",
         [](auto& r) { r.q_x = 1000, r.q_w = 400; }},
        {"an erased window: 2047 with end 2047", 5, "2047 2047 1 1",
         [](auto& r) { r.q_x = 2047, r.q_y = 2047, r.q_w = 1, r.q_h = 1; }},
        {"a start beyond 11 bits", 5, "2050 10 400 300", [](auto& r) { r.q_x = 2, r.q_w = 400; }},
        {"an end beyond 11 bits wraps before the start", 5, "2000 10 100 300",
         [](auto& r) { r.q_x = 2000, r.q_w = 0; }},  // end 2099 kept as 51
        {"width 0", 5, "0 10 0 300", [](auto& r) { r.q_w = 2048; }},  // end -1 kept as 2047
        {"aspect codes 3 and 256", 6, "3 256", [](auto& r) { r.hd_in_aspect = 3, r.sd_in_aspect = 0; }},
        {"border larger than the window", 7, "201 4", [](auto& r) { r.b_w = 201; }},
        {"UMD size code 5", 8, "10 270 5", [](auto& r) { r.umd_s = 1; }},
        {"tally size 64 and x 4096", 10, "4096 200 64", [](auto& r) { r.tally_x = 0, r.tally_s = 0; }},
        {"a factory meter wrapped past the raster", 11, "5 390 2047 0 16",
         [](auto& r) { r.am_y1 = 2047, r.am_length = 0; }},
        {"bar width code 33", 11, "5 390 30 33 3", [](auto& r) { r.am_thickness = 1; }},
        {"the further overlay's size 7", 12, "3000 1 7", [](auto& r) { r.tc_x = 952, r.tc_y = 1, r.tc_s = 3; }},
    };
    std::vector<std::string> plain = SmallFile();
    const SyaLayoutFileResult base = ParseLayoutFile(Lines(plain), 6);
    ASSERT_TRUE(base.ok) << base.error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> l = plain;
        l[c.line] = c.text;
        const SyaLayoutFileResult r = ParseLayoutFile(Lines(l), 6);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.sections.size(), 1u);
        SYA_LAYOUT_TYPE expected = base.sections[0].records[0];
        c.expect(expected);
        EXPECT_EQ(r.sections[0].records[0], expected);
        // And the unit reads back exactly that record.
        std::vector<uint8_t> area(SYA_LayoutAreaSize(6), 0xFF);
        SYA_ApplyLayoutSections(r.sections, area, 6, true);
        EXPECT_EQ(SYA_UnpackWindow(area, SYA_LayoutAddress(2, 3, 5), 6), expected);
    }
}

// The factory layouts as a unit holds them: where a window is lower than its meter (layout 31 of mode 0,
// "Top to Bottom", with 10, 12 or 16 windows of 48, 40 or 30 lines), the unit's factory image keeps the
// meter's top line wrapped past the raster: 2047, 2043 and 2038 in the 11-bit field for window 1.
std::vector<uint8_t> UnitFactoryArea(uint32_t n) {
    std::vector<uint8_t> area = SYA_BuildDefaultLayoutArea(n, true, 2);
    const struct {
        uint32_t windows, am_y1;
    } wrapped[] = {{10, 2047}, {12, 2043}, {16, 2038}};
    for (const auto& w : wrapped)
        if (w.windows <= n) SYA_SetBits(area, SYA_LayoutAddress(0, w.windows, 30), w.am_y1, 618, 11);
    return area;
}

// What a unit holds goes through its file and back with the file unchanged (save, load into an erased
// unit, save again): the factory layouts of every window count, wrapped meters included, and an erased
// area.
TEST(SyaLayoutFileText, FactoryAndErasedAreasOfEveryWindowCountGiveTheirFileBack) {
    for (uint32_t n : {4u, 6u, 9u, 12u, 16u}) {
        for (bool erased : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (erased ? " windows, erased" : " windows, factory layouts"));
            const std::vector<uint8_t> area =
                erased ? std::vector<uint8_t>(SYA_LayoutAreaSize(n), 0xFF) : UnitFactoryArea(n);
            const std::string text = SYA_LayoutFileText(area, n);
            const SyaLayoutFileResult parsed = ParseLayoutFile(text, n);
            ASSERT_TRUE(parsed.ok) << parsed.error;
            if (!erased && n == 16) {
                const auto strips = std::find_if(parsed.sections.begin(), parsed.sections.end(), [](const auto& s) {
                    return s.mode == 0 && s.windows == 16 && s.layout == 30;
                });
                ASSERT_NE(strips, parsed.sections.end());
                EXPECT_EQ(strips->records[0].am_y1, 2038u);
            }
            EXPECT_EQ(parsed.windows_named, n);
            EXPECT_TRUE(parsed.complete);
            if (n == 16 && erased) {
                // Read by a six-window unit: the file still tells it comes from a 16-window unit.
                const SyaLayoutFileResult six = ParseLayoutFile(text, 6);
                ASSERT_TRUE(six.ok) << six.error;
                EXPECT_EQ(six.windows_named, 16u);
                EXPECT_TRUE(six.complete);
                EXPECT_EQ(six.sections.size(), 4u * 6 * 32);  // its own counts' layouts only
            }
            std::vector<uint8_t> loaded(area.size(), 0xFF);
            SYA_ApplyLayoutSections(parsed.sections, loaded, n, true);
            ASSERT_TRUE(SYA_LayoutFileText(loaded, n) == text) << "the second file differs from the first";
            if (!erased) {
                EXPECT_TRUE(loaded == area) << "the factory area did not come back byte for byte";
            }
        }
    }
}

// The fuzz entry on seeds and their random mutations: nothing crashes, and whatever is accepted is
// storable.
TEST(SyaLayoutFileFuzz, MutatedFilesNeverCrashTheReader) {
    const std::string seed = "\xEF\xBB\xBF" + Lines(SmallFile());
    std::mt19937 rng(20240613);
    for (int i = 0; i < 3000; ++i) {
        std::string s = seed;
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0:
                    s[at] = char(rng());
                    break;
                case 1:
                    s.erase(at, 1 + rng() % 16);
                    break;
                case 2:
                    s.insert(at, 1, "0123456789 ,\r\nMODEWINDOWSLAYOUT"[rng() % 31]);
                    break;
                default:
                    s.insert(at, s.substr(rng() % s.size(), rng() % 40));
                    break;
            }
        }
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
    }
}

}  // namespace
}  // namespace vantrel
