// The multiviewer's register encodings and field table, without a device: register value -> control
// value, control value -> bytes written, and which bits a write keeps.
#include "panels/multiviewer/sya_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "panels/multiviewer/sya_gpi.h"

namespace vantrel::sya {
namespace {

using Reg = std::array<uint8_t, 512>;

constexpr uint32_t kEveryModel[] = {kSYA, kTBA, kHNA, kEWA, kGEA, kJUC, kJUD, kUJA, kUKA};

const char* Flag(uint32_t model) {
    return FindModel(model)->flag.data();
}

// --- input status ---

struct FormatCase {
    uint8_t a, b;
    const char* text;
};

TEST(CalcFormatString, EveryCodeOfEverySelector) {
    const FormatCase cases[] = {
        // selector 0 and 2: code 0 the 60 Hz raster, any other code the 50 Hz one
        {0x00, 0x04, "SD 720x480i59.94"},
        {0x01, 0x04, "SD 720x576i50"},
        {0x3F, 0x04, "SD 720x576i50"},
        {0x40, 0x04, "SD 720x480i59.94"},  // the level bit is not part of the code
        {0x00, 0x05, "ED 720x480p59.94"},
        {0x22, 0x05, "ED 720x576p50"},
        // selectors 1 and 3 (fractional SD and ED) name nothing
        {0x80, 0x04, "Unlocked"},
        {0x81, 0x05, "Unlocked"},
        // selector 4
        {4, 0x06, "HD 1920x1080i60"},
        {6, 0x06, "HD 1920x1080i50"},
        {16, 0x06, "HD 1920x1080psf30"},
        {18, 0x06, "HD 1920x1080psf25"},
        {19, 0x06, "HD 1920x1080psf24"},
        {32, 0x06, "HD 1920x1080p30"},
        {34, 0x06, "HD 1920x1080p25"},
        {35, 0x06, "HD 1920x1080p24"},
        {48, 0x06, "HD 1280x720p60"},
        {50, 0x06, "HD 1280x720p50"},
        {51, 0x06, "HD 1280x720p30"},
        {53, 0x06, "HD 1280x720p25"},
        {54, 0x06, "HD 1280x720p24"},
        {5, 0x06, "Unlocked"},
        {0, 0x06, "Unlocked"},
        // selector 5
        {0x80 | 5, 0x06, "HD 1920x1080i59.94"},
        {0x80 | 17, 0x06, "HD 1920x1080psf29.97"},
        {0x80 | 20, 0x06, "HD 1920x1080psf23.98"},
        {0x80 | 33, 0x06, "HD 1920x1080p29.97"},
        {0x80 | 36, 0x06, "HD 1920x1080p23.98"},
        {0x80 | 49, 0x06, "HD 1280x720p59.94"},
        {0x80 | 52, 0x06, "HD 1280x720p29.97"},
        {0x80 | 55, 0x06, "HD 1280x720p23.98"},
        {0x80 | 4, 0x06, "Unlocked"},
        // selectors 6 and 7: the level prefix from bit 6
        {32, 0x07, "3G-A 1920x1080p60"},
        {0x40 | 32, 0x07, "3G-B 1920x1080p60"},
        {34, 0x07, "3G-A 1920x1080p50"},
        {0x40 | 34, 0x07, "3G-B 1920x1080p50"},
        {0x80 | 33, 0x07, "3G-A 1920x1080p59.94"},
        {0xC0 | 33, 0x07, "3G-B 1920x1080p59.94"},
        {33, 0x07, "Unlocked"},
        {0x80 | 32, 0x07, "Unlocked"},
        {4, 0x07, "Unlocked"},
        // only bits 0-2 of b count
        {32, 0xFF, "3G-A 1920x1080p60"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(CalcFormatString(c.a, c.b), c.text) << "a=" << int(c.a) << " b=" << int(c.b);
}

TEST(CalcFormatString, UnlockedWhenTheLockBitIsClear) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            if ((b & 0x04) == 0) {
                ASSERT_EQ(CalcFormatString(uint8_t(a), uint8_t(b)), "Unlocked") << a << " " << b;
            }
}

TEST(InputStatus, PairsFollowEachOther) {
    EXPECT_EQ(InputStatusAddress(1), 16);
    EXPECT_EQ(InputStatusAddress(16), 46);
}

// --- lists whose items are not their codes ---

TEST(OutFormat, LiteCodesAndTheirReading) {
    // item -> code of the short list
    const std::pair<int, int> written[] = {{0, 0}, {4, 4}, {5, 10}, {15, 20}, {16, 23}, {20, 27}};
    for (auto [item, code] : written) EXPECT_EQ(OutFormatCode(item, kGEA), code) << item;
    // code -> item: codes 21 and 22 read like 23 and 24; 28 and above lie beyond the 21 items
    const std::pair<int, int> read[] = {{0, 0},   {4, 4},   {9, 9},   {10, 5},  {20, 15}, {21, 16},
                                        {22, 17}, {23, 16}, {24, 17}, {27, 20}, {28, 21}, {31, 24}};
    for (auto [code, item] : read) EXPECT_EQ(OutFormatItem(uint8_t(code), kEWA), item) << code;
    // every other model: the item is the code
    EXPECT_EQ(OutFormatCode(16, kHNA), 16);
    EXPECT_EQ(OutFormatItem(24, kJUC), 24);
}

TEST(OutFormat, EveryItemReadsBackAsItself) {
    for (uint32_t model : kEveryModel) {
        const ItemList items = OutFormatItems(model);
        std::set<int> codes;
        for (int i = 0; i < int(items.size()); ++i) {
            const uint8_t code = OutFormatCode(i, model);
            EXPECT_LT(code, 32) << Flag(model);  // fits bits 0-4
            EXPECT_TRUE(codes.insert(code).second) << Flag(model) << " item " << i;
            EXPECT_EQ(OutFormatItem(code, model), i) << Flag(model) << " item " << i;
        }
    }
}

TEST(OutputSelect, WindowsAreOddCodes) {
    EXPECT_EQ(OutputSelectCode(3), 5);  // "Window 3"
    EXPECT_EQ(OutputSelectCode(0), 0);
    EXPECT_EQ(OutputSelectItem(4), 0);  // bit 0 clear: "MultiViewer"
    EXPECT_EQ(OutputSelectItem(0x1F), 16);
    EXPECT_EQ(OutputSelectItem(0xE3), 2);  // only bits 1-4 name the window
    for (int k = 0; k <= 16; ++k) EXPECT_EQ(OutputSelectItem(OutputSelectCode(k)), k);
}

TEST(Reference, OddCodesNameItems) {
    const std::pair<int, int> read[] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 3}, {6, 0}, {7, 4}};
    for (auto [code, item] : read) EXPECT_EQ(ReferenceItem(uint8_t(code)), item) << code;
    EXPECT_EQ(ReferenceCode(0), 0);
    EXPECT_EQ(ReferenceCode(1), 1);
}

TEST(Transparency, CodesRunBackwards) {
    EXPECT_EQ(TransparencyCode(0), 3);
    EXPECT_EQ(TransparencyCode(1), 2);
    EXPECT_EQ(TransparencyCode(2), 1);
    const std::pair<int, int> read[] = {{3, 0}, {2, 1}, {1, 2}, {0, 2}, {4, 2}, {7, 2}, {255, 2}};
    for (auto [code, item] : read) EXPECT_EQ(TransparencyItem(uint8_t(code)), item) << code;
}

// --- half units ---

TEST(HalfUnits, TheValueAsShownTimesTwoTruncated) {
    const std::pair<double, int> cases[] = {
        {40.7, 81},
        {40.75, 81},
        {40.5, 81},
        {40.4999999, 81},
        {40.9999, 82},
        {41.0, 82},
        {0.0, 0},
        {0.04, 0},
        {0.5, 1},
        {100.0, 200},
        {127.5, 255},
        {127.4, 254},
        {200.0, 255},
        {-3.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 255},
    };
    for (auto [value, byte] : cases) EXPECT_EQ(HalfUnitsByte(value), byte) << value;
    for (int b = 0; b < 256; ++b) EXPECT_EQ(HalfUnitsByte(HalfUnitsValue(uint8_t(b))), b);
}

TEST(PerWindowAddresses, RoutingNibblesAndTsl) {
    EXPECT_EQ(RoutingField(1).address, 56);
    EXPECT_EQ(RoutingField(1).mask, 0x0F);
    EXPECT_EQ(RoutingField(4).address, 57);
    EXPECT_EQ(RoutingField(4).mask, 0xF0);
    EXPECT_EQ(RoutingField(16).address, 63);
    EXPECT_EQ(TslAddress(16), 79);
    EXPECT_EQ(UmdTextAddress(16), 496);
    EXPECT_EQ(UmdTextAddress(16) + kUmdTextLength, 512);
    EXPECT_EQ(TslTestWrite(8).address, 768);
    EXPECT_EQ(TslTestWrite(8).mask, 0x80);
    EXPECT_EQ(TslTestWrite(9).address, 769);
    EXPECT_EQ(TslTestWrite(9).mask, 0x01);
}

// --- audio-meter pairs ---

TEST(MeterPairs, TwoBitFieldsCapAtTwoAndKeepTheirNeighbours) {
    // 16 windows: right-hand button 2 of window 4 sets bits 6-7 of byte 113
    EXPECT_EQ(MeterField(16, 4, Side::Right).address, 113);
    EXPECT_EQ(MeterField(16, 4, Side::Right).mask, 0xC0);
    EXPECT_EQ(MeterWrite(16, 0x3F, 4, Side::Right, 2), 0xBF);
    EXPECT_EQ(MeterWrite(16, 0x3F, 4, Side::Right, 4), 0xBF);  // a hidden button 4 writes 2 as well
    EXPECT_EQ(MeterWrite(4, 0xFF, 1, Side::Left, 0), 0xFC);
    EXPECT_EQ(MeterWrite(4, 0x00, 1, Side::Right, 1), 0x04);
    EXPECT_EQ(MeterWrite(4, 0x00, 2, Side::Left, 1), 0x10);
}

TEST(MeterPairs, NibblesCarryUpToFour) {
    EXPECT_EQ(MeterField(12, 5, Side::Left).address, 116);
    EXPECT_EQ(MeterWrite(12, 0xA7, 5, Side::Left, 4), 0xA4);
    EXPECT_EQ(MeterWrite(6, 0xA7, 6, Side::Right, 3), 0x37);
    EXPECT_EQ(MeterLayoutOf(8), MeterLayout::None);
    EXPECT_EQ(MeterField(8, 1, Side::Left).mask, 0);
}

TEST(MeterPairs, AllButtonsWriteTheWholeBlock) {
    Reg reg{};
    for (int i = 0; i < 16; ++i) reg[112 + i] = uint8_t(0x11 * (i % 16));
    // 12 windows, "Pairs on Right" "3": 12 bytes, high nibble 3, low nibble unchanged
    const std::vector<uint8_t> twelve = MeterAllBlock(reg, 12, Side::Right, 3);
    ASSERT_EQ(twelve.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(twelve[i], 0x30 | (reg[112 + i] & 0x0F)) << i;
    // 16 windows: 8 bytes; count 1 on the left sets bits 0-1 and 4-5 to 1
    const std::vector<uint8_t> sixteen = MeterAllBlock(reg, 16, Side::Left, 1);
    ASSERT_EQ(sixteen.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sixteen[i], (reg[112 + i] & 0xCC) | 0x11) << i;
    // counts 3 and 4 leave 2-bit fields alone
    for (int count : {3, 4}) {
        const std::vector<uint8_t> same = MeterAllBlock(reg, 4, Side::Right, count);
        EXPECT_EQ(same, std::vector<uint8_t>(reg.begin() + 112, reg.begin() + 114)) << count;
    }
}

// --- graticules ---

TEST(Graticules, StartAndEndStayTenPercentApart) {
    // X start set to 40.7 %: the byte is 81, the bar then shows 40.5, the X end bar's minimum 50.5
    const uint8_t byte = HalfUnitsByte(40.7);
    EXPECT_EQ(byte, 81);
    EXPECT_DOUBLE_EQ(HalfUnitsValue(byte), 40.5);
    const PartnerLimit p = GraticulePartnerLimit(0, HalfUnitsValue(byte));
    EXPECT_EQ(p.field, 2);
    EXPECT_TRUE(p.is_minimum);
    EXPECT_DOUBLE_EQ(p.limit, 50.5);
    const PartnerLimit q = GraticulePartnerLimit(7, 80);
    EXPECT_EQ(q.field, 5);
    EXPECT_FALSE(q.is_minimum);
    EXPECT_DOUBLE_EQ(q.limit, 70);

}

TEST(Graticules, EveryBarTagNamesItsOwnWindowAndPartner) {
    // the partner of a bar is the same window's other end of the same area and axis
    for (int tag = 0; tag < 128; ++tag) {
        const int n = GraticuleTagWindow(tag), k = GraticuleTagField(tag);
        EXPECT_EQ(GraticuleBarTag(n, k), tag);
        EXPECT_EQ(GraticuleAddress(n, k), 128 + tag);
        const int partner = GraticulePartner(k);
        EXPECT_NE(GraticuleIsStart(k), GraticuleIsStart(partner));
        EXPECT_EQ(k / 4, partner / 4);  // same area
        EXPECT_EQ(k % 2, partner % 2);  // same axis
        EXPECT_EQ(GraticulePartner(partner), k);
    }
    EXPECT_EQ(GraticuleTagWindow(8), 2);
    EXPECT_EQ(GraticuleAddress(16, 7), 255);
}

TEST(Graticules, PresetsKeepTheGapAndRepeatPerWindow) {
    const std::array<double, 8> percent[3] = {
        {5, 5, 95, 95, 10, 10, 90, 90}, {5, 16, 95, 83.5, 10, 20, 90, 80}, {16, 5, 83.5, 95, 20, 10, 80, 90}};
    for (int p = 0; p < 3; ++p) {
        const GraticulePreset& preset = kGraticulePresets[p];
        EXPECT_EQ(preset.caption, (std::array<std::string_view, 3>{"Anamorphic", "16:9 LB on 4:3", "4:3 PB on 16:9"}[p]));
        for (int k = 0; k < 8; ++k) {
            EXPECT_DOUBLE_EQ(HalfUnitsValue(preset.bytes[k]), percent[p][k]) << p << "/" << k;
            if (GraticuleIsStart(k)) {
                EXPECT_GE(percent[p][GraticulePartner(k)] - percent[p][k], kGraticuleGap) << p << "/" << k;
            }
        }
        const std::vector<uint8_t> block = GraticulePresetBlock(p, 6);
        ASSERT_EQ(block.size(), 48u);
        for (size_t i = 0; i < block.size(); ++i) EXPECT_EQ(block[i], preset.bytes[i % 8]);
    }
    EXPECT_TRUE(GraticulePresetBlock(0, 0).empty());
}

TEST(Graticules, ButtonTags) {
    EXPECT_EQ(GraticuleAllTag(4).group, 1);
    EXPECT_FALSE(GraticuleAllTag(4).on);
    EXPECT_TRUE(GraticuleAllTag(2).on);
    EXPECT_EQ(GraticulePresetTag(2, 1), 4);
    EXPECT_EQ(FlipAllTag(0).address, 10);
    EXPECT_TRUE(FlipAllTag(1).on);
    EXPECT_EQ(FlipAllTag(3).address, 12);
    EXPECT_FALSE(FlipAllTag(3).on);
}

// --- the register field table ---

const RegisterField& F(std::string_view control, uint32_t model) {
    const RegisterField* f = FindField(control, model);
    if (!f) throw std::runtime_error("no field " + std::string(control) + " for " + Flag(model));
    return *f;
}

// The byte a write of control value `value` sends, or nothing when the mirror already holds it.
std::optional<uint8_t> Written(const RegisterField& f, const Reg& reg, double value) {
    const uint32_t old = f.address < reg.size() ? reg[f.address] : 0;
    const uint32_t word = FieldWord(f, old, value);
    if (!(f.flags & kFieldAlwaysWrite) && ((word ^ old) & f.CompareMask()) == 0) return std::nullopt;
    return uint8_t(word);
}

double Shown(const RegisterField& f, const Reg& reg) {
    return f.codec.decode(FieldRaw(f, reg.data()));
}

TEST(RegisterMap, OneRowPerControlForEveryModel) {
    for (uint32_t model : kEveryModel) {
        std::map<std::string, int> rows;
        for (const RegisterField& f : RegisterMap())
            if (f.AppliesTo(model)) ++rows[f.control];
        for (const auto& [control, count] : rows) EXPECT_EQ(count, 1) << control << " " << Flag(model);
    }
}

TEST(RegisterMap, RowsAreWellFormed) {
    for (const RegisterField& f : RegisterMap()) {
        SCOPED_TRACE(f.control);
        EXPECT_EQ(f.size, 1);
        EXPECT_NE(f.mask, 0u);
        EXPECT_LE(f.mask, 0xFFu);
        EXPECT_EQ(f.keep & f.mask, 0u);
        EXPECT_EQ(f.CompareMask() & f.mask, f.mask);                   // the own bits are always compared
        EXPECT_TRUE(f.address < 256 || f.address == kTslRxTxAddress);  // UMD texts are not fields
        EXPECT_TRUE(f.when_any == 0 || (f.when_any & kAllModels) != 0);
    }
}

TEST(RegisterMap, PerWindowRowsFollowTheWindowCount) {
    const char* bases[] = {"Routing_WindowSourceComboBox",
                           "UMDs_EnableCheckBox",
                           "UMDs_TSL_Address_SpinBox",
                           "AudioMeters_Left_Enable_RadioButtons",
                           "AudioMeters_Right_Enable_RadioButtons",
                           "Graticules_SA_CheckBox",
                           "Graticules_ST_YE_ComboTrackBar",
                           "Flip_VF_CheckBox"};
    for (uint32_t model : kEveryModel) {
        const int windows = FindModel(model)->windows;
        for (const char* base : bases) {
            std::set<int> indexes;
            for (const RegisterField& f : RegisterMap()) {
                const std::string_view c = f.control;
                if (f.AppliesTo(model) && c.substr(0, c.find('[')) == base)
                    indexes.insert(std::stoi(std::string(c.substr(c.find('[') + 1))));
            }
            if (indexes.empty()) continue;  // the model lacks the control
            EXPECT_EQ(int(indexes.size()), windows) << base << " " << Flag(model);
            EXPECT_EQ(*indexes.rbegin(), windows - 1) << base << " " << Flag(model);
        }
    }
    // and which models lack them
    EXPECT_EQ(FindField("UMDs_TSL_Address_SpinBox[0]", kGEA), nullptr);
    EXPECT_EQ(FindField("AudioMeters_Left_Enable_RadioButtons[0]", kEWA), nullptr);
    EXPECT_EQ(FindField("Graticules_SA_CheckBox[0]", kJUC), nullptr);
    EXPECT_EQ(FindField("Flip_HF_CheckBox[0]", kSYA), nullptr);
    EXPECT_NE(FindField("Flip_HF_CheckBox[3]", kUKA), nullptr);
}

// Every item of every list, every check state and every spin or bar value reads back as itself
// through its field: the field is wide enough and the codec is its own inverse.
TEST(RegisterMap, EveryControlValueRoundTripsThroughItsField) {
    for (uint32_t model : kEveryModel) {
        const uint8_t windows = FindModel(model)->windows;
        for (const RegisterField& f : RegisterMap()) {
            if (!f.AppliesTo(model)) continue;
            const std::string_view c = f.control;
            const std::string_view base = c.substr(0, c.find('['));
            std::vector<double> values;
            auto count = [&](size_t n) {
                for (size_t i = 0; i < n; ++i) values.push_back(double(i));
            };
            if (!ItemsOf(c).empty()) {
                count(ItemsOf(c).size());
            } else if (base == "MultiView_OutFormatComboBox") {
                count(OutFormatItems(model).size());
            } else if (base == "MultiView_ApplyTallyToComboBox") {
                count(ApplyTallyItems(model).size());
            } else if (base == "MultiView_OutputSelectComboBox") {
                count(OutputSelectItems(windows).size());
            } else if (base == "MultiView_NumWindowsComboBox" || base == "MultiView_AudioSourceComboBox" ||
                       base == "Routing_WindowSourceComboBox") {
                count(windows);
            } else if (base == "GPI_ConfigComboBox") {
                count(GpiConfigItems(model).size());
            } else if (base.ends_with("CheckBox")) {
                count(2);
            } else if (base.ends_with("Enable_RadioButtons")) {
                count(MeterLayoutOf(windows) == MeterLayout::TwoBit ? 3 : 5);  // buttons 3-4 hidden there
            } else if (base == "UMDs_TSL_Address_SpinBox") {
                count(128);
            } else if (base == "Setup_DemoCycleTimeSpinBox") {
                for (int s = 1; s <= 256; ++s) values.push_back(s);
            } else if (base.ends_with("ComboTrackBar")) {
                for (int h = 0; h <= 200; ++h) values.push_back(h / 2.0);
            } else {
                ADD_FAILURE() << "no values known for " << c;
            }
            for (double v : values) {
                const uint32_t raw = (FieldWord(f, 0, v) & f.mask) >> f.Shift();
                EXPECT_EQ(f.codec.decode(raw), v) << c << " " << Flag(model);
            }
        }
    }
}

struct WriteCase {
    uint32_t model;
    const char* control;
    uint16_t address;
    uint8_t mirror;
    double value;
    int written;  // -1: nothing written
};

TEST(RegisterMap, WritesKeepAndCompareTheStatedBits) {
    const WriteCase cases[] = {
        // GEA's outputs: source bits 0-2 and type bits 3-5 keep each other and clear bits 6-7
        {kGEA, "Control_HO_Source_RadioButtons[0]", 32, 0xF8, 2, 0x3A},
        {kGEA, "Control_HO_Type_ComboBox[2]", 34, 0xC5, 3, 0x1D},
        {kGEA, "Control_HO_Type_ComboBox[2]", 34, 0xDD, 3, 0x1D},  // bits 6-7 alone differ: written
        {kGEA, "Control_LP2_EN_RadioButtons", 36, 0xFE, 1, 0x03},
        {kGEA, "Control_LP4_EN_RadioButtons", 36, 0xFD, 1, 0x03},
        {kSYA, "Control_HO_Type_ComboBox[0]", 48, 0xF8, 5, 0x05},
        {kJUC, "Control_TPG_EN_CheckBox", 14, 0x84, 1, 0x85},
        {kJUC, "Control_TPG_Pattern_ComboBox", 14, 0x81, 53, 0x81 | (53 << 1)},
        {kHNA, "Control_OUT_3G_B_RadioButtons", 88, 0x00, 1, 0x01},
        // Multi-View
        {kSYA, "MultiView_OutputSelectComboBox", 49, 0x00, 3, 5},
        {kGEA, "MultiView_OutFormatComboBox", 50, 0x00, 16, 23},
        {kHNA, "MultiView_OutFormatComboBox", 50, 0x00, 16, 16},
        {kTBA, "MultiView_NumWindowsComboBox", 53, 0x00, 11, 11},
        {kTBA, "MultiView_AudioSourceComboBox", 55, 0x25, 3, 0x23},
        {kTBA, "MultiView_OSAudioSourceIDEnableComboBox", 55, 0x25, 1, 0x15},
        {kTBA, "MultiView_OSAudioSourceIDEnableComboBox", 55, 0x25, 2, -1},
        {kTBA, "MultiView_ReferenceComboBox", 51, 0x00, 1, 1},
        {kSYA, "MultiView_FSScaledCheckBox", 52, 0x02, 1, 0x03},
        {kJUC, "MultiView_ApplyTallyToComboBox", 87, 0x81, 1, 0x01},  // the whole byte compared
        {kUKA, "MultiView_ApplyTallyToComboBox", 87, 0x00, 1, 0x01},
        {kSYA, "MultiView_ApplyTallyToComboBox", 87, 0x00, 2, 0x02},
        {kSYA, "MultiView_TallyTransparencyComboBox", 111, 0x00, 0, 3},
        {kSYA, "MultiView_TallyTransparencyComboBox", 111, 0x83, 0, 3},
        // routing: the other window's nibble kept
        {kTBA, "Routing_WindowSourceComboBox[3]", 57, 0x21, 5, 0x51},
        {kTBA, "Routing_WindowSourceComboBox[2]", 57, 0x21, 5, 0x25},
        // UMDs
        {kHNA, "UMDs_EnableCheckBox[9]", 100, 0x81, 1, 0x83},
        {kHNA, "UMDs_EnableCheckBox[9]", 100, 0x83, 1, -1},
        {kHNA, "UMDs_TSL_Address_SpinBox[2]", 66, 0x00, 127, 127},
        {kHNA, "UMDs_Justify", 98, 0x00, 2, 2},
        // meters
        {kHNA, "AudioMeters_Right_Enable_RadioButtons[3]", 113, 0x3F, 2, 0xBF},
        {kHNA, "AudioMeters_Right_Enable_RadioButtons[3]", 113, 0x3F, 4, 0xBF},
        {kJUD, "AudioMeters_Left_Enable_RadioButtons[1]", 112, 0x0F, 1, 0x1F},
        {kTBA, "AudioMeters_Left_Enable_RadioButtons[4]", 116, 0xA7, 4, 0xA4},
        {kSYA, "AudioMeters_CombinationComboBox", 124, 0xF9, 1, 0xFB},
        {kSYA, "AudioMeters_TransparencyComboBox", 124, 0xE7, 0, 0xFF},
        {kSYA, "AudioMeters_BarScaleComboBox", 124, 0x1F, 6, 0xDF},
        {kSYA, "AudioMeters_ScaleEnableCheckBox", 124, 0xFE, 1, 0xFF},
        {kSYA, "AudioMeters_BarBalasticsCombinationComboBox", 125, 0xFD, 2, 0xFE},
        {kSYA, "AudioMeters_FloatBalasticsComboBox", 125, 0xF3, 2, 0xFB},
        {kSYA, "AudioMeters_RefComboBox", 125, 0xCF, 1, 0xDF},
        {kSYA, "AudioMeters_Yellow_ComboTrackBar", 126, 0x00, 40.7, 81},
        {kSYA, "AudioMeters_Green_ComboTrackBar", 127, 81, 40.5, -1},
        // graticules
        {kUJA, "Graticules_SA_XS_ComboTrackBar[1]", 136, 0x00, 40.7, 81},
        {kHNA, "Graticules_CC_CheckBox[8]", 110, 0xF0, 1, 0xF1},
        {kHNA, "Graticules_ST_CheckBox[2]", 107, 0xFF, 0, 0xFB},
        // flips
        {kUKA, "Flip_VF_CheckBox[3]", 12, 0x01, 1, 0x09},
        // colours: overlay item i is code i + 7, "None" is 0
        {kSYA, "Colours_UMDForegroundComboBox", 96, 0x00, 24, 31},
        {kSYA, "Colours_OSFormatBackgroundComboBox", 82, 0x08, 0, 0},
        {kSYA, "Colours_Outside_SA_Colour_ComboBox", 101, 0x00, 1, 8},
        {kSYA, "Colours_BorderColourComboBox", 85, 0xF0, 7, 7},
        // GPI: within the model's mask, as the whole byte
        {kHNA, "GPI_ConfigComboBox", 86, 0x06, 2, -1},
        {kHNA, "GPI_ConfigComboBox", 86, 0x00, 2, 2},
        {kTBA, "GPI_ConfigComboBox", 86, 0xFE, 1, 0x01},
        // Setup
        {kJUC, "Setup_LCDOffTimeComboBox", 90, 0x00, 7, 7},
        {kSYA, "Setup_AutoSaveCheckBox", 94, 0x81, 1, 0x01},
        {kSYA, "Setup_DemoCycleTypeComboBox", 92, 0x00, 3, 3},
        {kSYA, "Setup_DemoCycleTimeSpinBox", 93, 0x00, 256, 255},
        {kSYA, "Setup_DemoCycleTimeSpinBox", 93, 0x05, 1, 0},
        // never shown; outside the block, written always
        {kSYA, "UMDs_TSL_RXTX_CheckBox", kTslRxTxAddress, 0x00, 0, 0},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + Flag(c.model));
        const RegisterField& f = F(c.control, c.model);
        EXPECT_EQ(f.address, c.address);
        Reg reg{};
        if (c.address < reg.size()) reg[c.address] = c.mirror;
        const std::optional<uint8_t> w = Written(f, reg, c.value);
        EXPECT_EQ(w ? int(*w) : -1, c.written);
    }
    // models whose row does not exist
    EXPECT_EQ(FindField("Control_HO_Type_ComboBox[0]", kUJA), nullptr);
    EXPECT_EQ(FindField("Setup_LCDOffTimeComboBox", kUKA), nullptr);
    EXPECT_EQ(FindField("MultiView_ApplyTallyToComboBox", kEWA), nullptr);
    EXPECT_EQ(FindField("GPI_ConfigComboBox", kSYA), nullptr);
}

struct ReadCase {
    uint32_t model;
    const char* control;
    uint8_t byte;
    double shown;
};

TEST(RegisterMap, ReadsClampWhereTheListEnds) {
    const ReadCase cases[] = {
        {kSYA, "Control_HO_Type_ComboBox[0]", 7, 6},
        {kGEA, "Control_HO_Type_ComboBox[1]", 0x38, 6},
        {kGEA, "Control_HO_Source_RadioButtons[1]", 6, 4},
        {kGEA, "Control_HO_Source_RadioButtons[1]", 3, 3},
        {kSYA, "MultiView_OutputSelectComboBox", 4, 0},
        {kSYA, "MultiView_OutputSelectComboBox", 11, 6},
        {kGEA, "MultiView_OutFormatComboBox", 24, 17},
        {kSYA, "MultiView_ReferenceComboBox", 3, 2},  // beyond the two items: no item shown
        {kSYA, "MultiView_TallyTransparencyComboBox", 7, 2},
        {kSYA, "AudioMeters_CombinationComboBox", 0x00, 2},  // 0 shows as "Float only"
        {kSYA, "AudioMeters_CombinationComboBox", 0x06, 0},
        {kSYA, "AudioMeters_TransparencyComboBox", 0x10, 1},
        {kTBA, "AudioMeters_Right_Enable_RadioButtons[0]", 0x90, 4},
        {kHNA, "AudioMeters_Right_Enable_RadioButtons[0]", 0x0C, 3},
        {kSYA, "Colours_UMDBackgroundComboBox", 5, 0},
        {kSYA, "Colours_UMDBackgroundComboBox", 31, 24},
        {kSYA, "Setup_DemoCycleTypeComboBox", 5, 5},  // read as bits 0-2: beyond the four items
        {kSYA, "Setup_DemoCycleTimeSpinBox", 255, 256},
        {kSYA, "Graticules_ST_YE_ComboTrackBar[5]", 167, 83.5},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + Flag(c.model));
        const RegisterField& f = F(c.control, c.model);
        Reg reg{};
        reg[f.address] = c.byte;
        EXPECT_EQ(Shown(f, reg), c.shown);
    }
}

// Controls in the order the refresh visits them (for each model, the rows that apply).
TEST(RegisterMap, RefreshOrder) {
    const std::vector<std::string_view> order = {"Control_HO_Source_RadioButtons[0]",
                                                 "Control_HO_Type_ComboBox[3]",
                                                 "Control_LP4_EN_RadioButtons",
                                                 "Control_TPG_EN_CheckBox",
                                                 "Control_Test_Audio_ComboBox",
                                                 "Control_OUT_3G_B_RadioButtons",
                                                 "MultiView_OutputSelectComboBox",
                                                 "MultiView_OutFormatComboBox",
                                                 "MultiView_NumWindowsComboBox",
                                                 "MultiView_LayoutComboBox",
                                                 "MultiView_AudioSourceComboBox",
                                                 "MultiView_ReferenceComboBox",
                                                 "MultiView_FSScaledCheckBox",
                                                 "MultiView_OSINFormatEnableComboBox",
                                                 "MultiView_OSAudioSourceIDEnableComboBox",
                                                 "MultiView_ApplyTallyToComboBox",
                                                 "MultiView_TallyTransparencyComboBox",
                                                 "Routing_WindowSourceComboBox[0]",
                                                 "UMDs_EnableCheckBox[0]",
                                                 "UMDs_TSL_Address_SpinBox[0]",
                                                 "UMDs_EnableCheckBox[1]",
                                                 "UMDs_Justify",
                                                 "AudioMeters_Left_Enable_RadioButtons[0]",
                                                 "AudioMeters_ScaleEnableCheckBox",
                                                 "AudioMeters_RefComboBox",
                                                 "AudioMeters_Yellow_ComboTrackBar",
                                                 "AudioMeters_Green_ComboTrackBar",
                                                 "Graticules_SA_CheckBox[0]",
                                                 "Graticules_SA_XS_ComboTrackBar[0]",
                                                 "Graticules_SA_CheckBox[1]",
                                                 "Flip_HF_CheckBox[0]",
                                                 "Colours_BackgroundComboBox",
                                                 "Colours_BorderColourComboBox",
                                                 "Colours_UMDForegroundComboBox",
                                                 "Colours_OSFormatBackgroundComboBox",
                                                 "Colours_Outside_SA_Colour_ComboBox",
                                                 "Colours_CC_Colour_ComboBox",
                                                 "GPI_ConfigComboBox",
                                                 "Setup_LCDOffTimeComboBox",
                                                 "Setup_ReturnToStatusTimeComboBox",
                                                 "Setup_AutoSaveCheckBox",
                                                 "Setup_DemoCycleTypeComboBox",
                                                 "Setup_DemoCycleTimeSpinBox"};
    for (uint32_t model : kEveryModel) {
        std::vector<std::string_view> seen;
        for (const RegisterField& f : RegisterMap())
            if (f.AppliesTo(model) && std::find(order.begin(), order.end(), f.control) != order.end())
                seen.push_back(f.control);
        std::vector<std::string_view> expected;
        for (std::string_view c : order)
            if (std::find(seen.begin(), seen.end(), c) != seen.end()) expected.push_back(c);
        EXPECT_EQ(seen, expected) << Flag(model);
    }
}

}  // namespace
}  // namespace vantrel::sya
