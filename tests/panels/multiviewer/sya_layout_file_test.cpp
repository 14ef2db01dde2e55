// Layout files: the text of a whole unit, byte for byte at its start, the round trip through the
// reader back into the layout area, what the reader skips and what it refuses.
#include "panels/multiviewer/sya_layout_file.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        {"a value its field cannot hold", [](auto& l) { l[6] = "256 0"; }, "256 IS TOO LARGE", 7},
        {"window past the right edge", [](auto& l) { l[5] = "1000 10 400 300"; },
         "WINDOW OUTSIDE THE 1280x720", 6},
        {"window past the bottom", [](auto& l) { l[13] = "400 500 400 300"; }, "WINDOW OUTSIDE THE 1280x720",
         14},
        {"window of width 0", [](auto& l) { l[5] = "0 10 0 300"; }, "WINDOW OUTSIDE", 6},
        {"border larger than the window", [](auto& l) { l[7] = "201 4"; }, "BORDER LARGER", 6},
        {"aspect code 3", [](auto& l) { l[6] = "0 3"; }, "UNKNOWN ASPECT CODE", 6},
        {"UMD size code 3", [](auto& l) { l[8] = "10 270 3"; }, "SIZE CODE OUT OF RANGE", 6},
        {"meter height code 16", [](auto& l) { l[11] = "5 390 30 0 16"; }, "SIZE CODE OUT OF RANGE", 6},
        {"overlay outside the raster", [](auto& l) { l[10] = "1280 200 7"; }, "OVERLAY OUTSIDE THE 1280x720",
         6},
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

TEST(SyaLayoutFileParse, EveryFactoryDefaultIsAStorableRecord) {
    // A unit holding factory defaults must load back from its own file.
    for (uint32_t n : {4u, 6u, 9u, 12u, 16u}) {
        for (bool sd43 : {true, false}) {
            const std::vector<uint8_t> area = SYA_BuildDefaultLayoutArea(n, sd43, 32);
            for (uint32_t m = 0; m < 4; ++m)
                for (uint32_t w = 1; w <= n; ++w)
                    for (uint32_t l = 0; l < 32; ++l)
                        for (uint32_t k = 0; k < w; ++k) {
                            const SYA_LAYOUT_TYPE r =
                                SYA_UnpackWindow(area, SYA_LayoutAddress(m, w, l) + 128 * k, n);
                            const std::string fault = SYA_CheckLayoutRecord(m, r);
                            ASSERT_TRUE(fault.empty()) << fault << " in mode " << m << ", " << w
                                                       << " windows, layout " << l << ", window " << k + 1;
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
