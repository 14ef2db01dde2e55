// The converter register map and its codecs, without a device: register value -> item, item -> bytes.
#include "panels/converter/zna_registers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "panels/converter/zna_layout.h"

namespace vantrel::zna {
namespace {

using Reg = std::array<uint8_t, 512>;

const RegisterField& F(std::string_view name) {
    const RegisterField* f = FindField(name);
    if (!f) throw std::runtime_error("no field " + std::string(name));
    return *f;
}

int ItemCount(std::string_view control) {
    const RowDef* row = FindRow(control);
    if (!row) throw std::runtime_error("no row " + std::string(control));
    if (row->kind == Kind::CheckBox) return 2;
    return int(row->items.size());
}

// The control value the field shows for the register block (-1: no item of the list).
double Shown(const RegisterField& f, const Reg& reg, int item_count = 0) {
    const double v = f.codec.decode(FieldRaw(f, reg.data()));
    return item_count > 0 && v >= item_count ? -1 : v;
}

// The bytes a write of control value `value` sends, or nothing when the register already holds it.
std::optional<std::vector<uint8_t>> Written(const RegisterField& f, const Reg& reg, double value) {
    const uint32_t old = ReadWord(reg.data(), f.address, f.size);
    const uint32_t word = FieldWord(f, old, value);
    if (!(f.flags & kFieldAlwaysWrite) && ((word ^ old) & f.CompareMask()) == 0) return std::nullopt;
    std::vector<uint8_t> bytes(f.size);
    WordToBytes(word, f.size, bytes.data());
    return bytes;
}

TEST(RegisterMap, EveryFieldHasAControlAndEveryControlAField) {
    std::set<std::string_view> fields;
    for (const RegisterField& f : kRegisterMap) {
        EXPECT_TRUE(fields.insert(f.control).second) << "twice: " << f.control;
        int tab = -1;
        const RowDef* row = FindRow(f.control, &tab);
        ASSERT_NE(row, nullptr) << f.control;
        // a field is refreshed for exactly the variants that show its row (and tab)
        for (uint8_t uv = 0; uv < 14; ++uv) {
            const uint32_t v = VariantOf(uv).bits;
            EXPECT_EQ(f.AppliesTo(v), row->AppliesTo(v) && kTabs[tab].AppliesTo(v))
                << f.control << " unit_version " << int(uv);
        }
        EXPECT_EQ(f.keep & f.mask, 0u) << f.control;
        EXPECT_NE(f.mask & f.CompareMask(), 0u) << f.control;
        EXPECT_LE(f.address + f.size, 512) << f.control;
    }
    // every control that the user can change has a field; the status edits, the custom name and the
    // preset buttons are handled apart
    for (const TabDef& tab : kTabs)
        for (const RowDef& row : tab.rows) {
            const bool settable = row.kind != Kind::ReadOnlyEdit && row.kind != Kind::Note &&
                                  row.kind != Kind::Buttons && row.kind != Kind::Edit;
            EXPECT_EQ(settable, fields.count(row.control) == 1) << row.control;
        }
}

TEST(RegisterMap, RefreshOrder) {
    // addresses in the order the refresh visits them, consecutive duplicates merged
    const int expected[] = {48,  44, 47, 55, 49,  50,  51,  68,  34, 35, 36, 37, 38,  32,  42,
                            39,  45, 58, 59, 60,  61,  56,  57,  53, 54, 43, 52, 128, 129, 130,
                            131, 96, 97, 98, 100, 101, 102, 100, 99, 80, 85, 81, 82,  83,  84,
                            86,  87, 88, 89, 90,  91,  64,  65,  66, 67, 69, 70, 71,  192};
    std::vector<int> order;
    for (const RegisterField& f : kRegisterMap)
        if (order.empty() || order.back() != f.address) order.push_back(f.address);
    order.push_back(kUmdAddress);  // the text overlay string comes last
    EXPECT_EQ(order, std::vector<int>(std::begin(expected), std::end(expected)));
}

struct ReadCase {
    const char* control;
    uint16_t address;
    uint8_t value;
    int item;
};

TEST(RegisterToItem, EveryKindAndTheOutOfRangeMappings) {
    const ReadCase cases[] = {
        // whole byte, with the out-of-range rows of the map
        {"Control_HO_Type_ComboBox", 48, 6, 6},
        {"Control_HO_Type_ComboBox", 48, 7, 0},
        {"Control_HO_Type_ComboBox", 48, 0xFD, 5},  // bits 3-7 are not the field's
        {"Control_SO_Source_RadioButtons", 49, 3, 2},
        {"Control_HO_Source_RadioButtons", 50, 1, 1},
        {"Control_HO_Source_RadioButtons", 50, 3, 2},
        {"Scaling_DUCFormatComboBox", 34, 27, 27},
        {"Scaling_DUCFormatComboBox", 34, 28, -1},  // no such format: no item shown
        {"Scaling_DUC_S2S_AspectComboBox", 35, 30, 30},
        {"Scaling_DUC_H2S_AspectComboBox", 37, 10, 10},
        {"Scaling_DUC_H2S_AspectComboBox", 37, 11, -1},
        {"Scaling_TPG_Pattern_ComboBox", 129, 53, 53},
        {"Scaling_TPG_Pattern_ComboBox", 129, 0x40 | 2, 2},
        {"Control_KJA_OUT_ComboBox", 55, 3, 3},
        {"Setup_LCDOffTimeComboBox", 53, 7, 7},
        // kept bits and bit fields
        {"Scaling_DUC_HF_ComboBox", 42, 0, 0},
        {"Scaling_DUC_HF_ComboBox", 42, 1, 0},
        {"Scaling_DUC_HF_ComboBox", 42, 3, 0},
        {"Scaling_DUC_HF_ComboBox", 42, 4, 1},
        {"Scaling_DUC_HF_ComboBox", 42, 0xF7, 4},
        {"Control_DUC_Source_RadioButtons", 51, 0x07, 1},
        {"Control_DUC_Ref_RadioButtons", 51, 0x07, 3},
        {"Control_DUC_Ref_RadioButtons", 51, 0x02, 1},
        {"Scaling_DUC_V_FLIP_EN_CheckBox", 45, 0x02, 1},
        {"Scaling_DUC_H_FLIP_EN_CheckBox", 45, 0x02, 0},
        {"AudioMeters_Group3_EN_CheckBox", 96, 0x04, 1},
        {"AudioMeters_Group4_EN_CheckBox", 96, 0x07, 0},
        {"AudioMeters_StyleComboBox", 97, 0x02, 0},  // from bit 0 alone
        {"AudioMeters_StyleComboBox", 97, 0x03, 1},
        {"AudioMeters_CombinationComboBox", 97, 0 << 3, 2},  // 0 shown as "Float only"
        {"AudioMeters_CombinationComboBox", 97, 1 << 3, 1},
        {"AudioMeters_CombinationComboBox", 97, 2 << 3, 2},
        {"AudioMeters_CombinationComboBox", 97, 3 << 3, 0},
        {"AudioMeters_TransparencyComboBox", 97, 0 << 5, 2},  // 0 shown as "50%"
        {"AudioMeters_TransparencyComboBox", 97, 1 << 5, 2},
        {"AudioMeters_TransparencyComboBox", 97, 2 << 5, 1},
        {"AudioMeters_TransparencyComboBox", 97, 3 << 5, 0},
        {"AudioMeters_Scale_EN_CheckBox", 97, 0x80, 1},
        {"AudioMeters_BarBalasticsComboBox", 98, 2 << 3, 2},
        {"AudioMeters_BarBalasticsComboBox", 98, 3 << 3, -1},
        {"AudioMeters_FloatBalasticsComboBox", 98, 1 << 5, 1},
        {"AudioMeters_RefComboBox", 100, 0x2F, 2},
        {"Setup_AutoSaveCheckBox", 47, 0x03, 1},
        // nibbles: code above 8 is "Off"
        {"Audio_SDI_Pair1_ComboBox", 58, 0x75, 5},
        {"Audio_SDI_Pair2_ComboBox", 58, 0x75, 7},
        {"Audio_HDMI_Pair3_ComboBox", 57, 0x08, 8},
        {"Audio_HDMI_Pair4_ComboBox", 57, 0x90, 8},
        {"Audio_SDI_Pair8_ComboBox", 61, 0xF0, 8},
        {"Audio_SDI_Pair7_ComboBox", 61, 0x0C, 8},
        // overlay colour codes: 1..7 are "None"
        {"Text_UMDForegroundComboBox", 70, 0, 0},
        {"Text_UMDForegroundComboBox", 70, 7, 0},
        {"Text_UMDForegroundComboBox", 70, 8, 1},
        {"Text_UMDForegroundComboBox", 70, 31, 24},
        {"Graticules_SA_OutsideColourComboBox", 91, 0xE0 | 12, 5},
        // colour in bits 1-5 of the graticule bytes
        {"Graticules_SafeActionColourComboBox", 80, 31 << 1, 24},
        {"Graticules_SafeActionColourComboBox", 80, (7 << 1) | 1, 0},
        {"Graticules_SafeTitleColourComboBox", 85, 0xC0 | (8 << 1), 1},
        {"Graticules_CentreCrossColourComboBox", 90, 16 << 1, 9},
        {"Graticules_SA_EN_CheckBox", 80, 0x3E, 0},
        {"Graticules_CC_EN_CheckBox", 90, 0x01, 1},
    };
    for (const ReadCase& c : cases) {
        Reg reg{};
        reg[c.address] = c.value;
        const RegisterField& f = F(c.control);
        ASSERT_EQ(f.address, c.address) << c.control;
        EXPECT_EQ(Shown(f, reg, ItemCount(c.control)), c.item) << c.control << " value " << int(c.value);
    }
}

struct WriteCase {
    const char* control;
    uint8_t held;  // mirror byte before
    int item;      // item chosen
    int written;   // byte written, -1 for no write
};

TEST(ItemToRegister, BytesWrittenAndBitsKept) {
    const WriteCase cases[] = {
        // whole bytes: other bits become 0
        {"Control_HO_Type_ComboBox", 0x00, 4, 4},
        {"Control_HO_Type_ComboBox", 0x07, 0, 0},   // shown as item 0, but the device holds 7
        {"Control_HO_Type_ComboBox", 0xF4, 4, -1},  // only the field's bits are compared
        {"Control_HO_Type_ComboBox", 0xF4, 5, 5},
        {"Control_SO_Source_RadioButtons", 3, 2, 2},
        {"Control_OUT_3G_B_RadioButtons", 0xFE, 1, 1},
        {"Scaling_PSFINEnableCheckBox", 0x00, 1, 1},
        {"Text_UMDEnableCheckBox", 0x01, 0, 0},
        // the auto-save byte is compared whole
        {"Setup_AutoSaveCheckBox", 0x03, 1, 1},
        {"Setup_AutoSaveCheckBox", 0x01, 1, -1},
        {"Setup_AutoSaveCheckBox", 0x02, 0, 0},
        // filtering keeps bits 3-7
        {"Scaling_DUC_HF_ComboBox", 0xA8, 4, 0xAF},
        {"Scaling_DUC_HF_ComboBox", 0xAF, 0, 0xA8},
        {"Scaling_DUC_HF_ComboBox", 0xA9, 0, 0xA8},  // 1 is shown as "Auto" but is not 0
        {"Scaling_DUC_HF_ComboBox", 0x04, 1, -1},
        // scaler source and reference keep each other and clear bits 3-7
        {"Control_DUC_Source_RadioButtons", 0xFC, 1, 0x05},
        {"Control_DUC_Ref_RadioButtons", 0xF9, 2, 0x05},
        {"Control_DUC_Ref_RadioButtons", 0xFB, 1, -1},
        // single bits keep the rest of the byte
        {"Scaling_DUC_H_FLIP_EN_CheckBox", 0xF2, 1, 0xF3},
        {"Scaling_DUC_V_FLIP_EN_CheckBox", 0xF3, 0, 0xF1},
        {"AudioMeters_Group2_EN_CheckBox", 0xF5, 1, 0xF7},
        {"AudioMeters_Scale_EN_CheckBox", 0x7F, 1, 0xFF},
        {"Scaling_TPG_EN_CheckBox", 0xFF, 0, 0xFE},
        // audio pair nibbles keep the other nibble
        {"Audio_SDI_Pair2_ComboBox", 0x35, 8, 0x85},
        {"Audio_SDI_Pair1_ComboBox", 0x35, 0, 0x30},
        {"Audio_HDMI_Pair1_ComboBox", 0x0F, 8, 0x08},   // code 15 is shown as "Off" but is not 8
        {"Audio_HDMI_Pair4_ComboBox", 0x22, 12, 0x82},  // an item beyond the list writes "Off"
        {"Audio_SDI_Pair5_ComboBox", 0x62, 2, -1},
        // meter byte 97 fields
        {"AudioMeters_CombinationComboBox", 0xE7, 2, 0xF7},
        {"AudioMeters_CombinationComboBox", 0x00, 0, 0x18},
        {"AudioMeters_CombinationComboBox", 0x00, 2, 0x10},  // 0 is shown as "Float only" but is not 2
        {"AudioMeters_TransparencyComboBox", 0x9F, 2, 0xBF},
        {"AudioMeters_TransparencyComboBox", 0x00, 0, 0x60},
        {"AudioMeters_StyleComboBox", 0xFA, 1, 0xF9},
        {"AudioMeters_StyleComboBox", 0xF9, 1, -1},
        {"AudioMeters_FloatBalasticsComboBox", 0x9F, 2, 0xDF},
        {"AudioMeters_RefComboBox", 0xCF, 1, 0xDF},
        // overlay colour codes: item i is code i + 7, item 0 is 0
        {"Text_UMDForegroundComboBox", 0x00, 1, 8},
        {"Text_UMDForegroundComboBox", 0x00, 24, 31},
        {"Text_UMDForegroundComboBox", 0x05, 0, 0},  // 5 is shown as "None" but is not code 0
        {"Text_OSFormatBackgroundComboBox", 0x09, 0, 0},
        // graticule bytes: colour in bits 1-5 keeps the enable bit; both clear bits 6-7
        {"Graticules_SafeActionColourComboBox", 0xC1, 24, 0x3F},
        {"Graticules_SafeActionColourComboBox", 0xC0, 0, -1},  // bits 6-7 are not compared
        {"Graticules_SafeTitleColourComboBox", 0x00, 1, 0x10},
        {"Graticules_CC_EN_CheckBox", 0xFE, 1, 0x3F},
        {"Graticules_SA_EN_CheckBox", 0x81, 0, 0x00},
        {"Graticules_ST_EN_CheckBox", 0x41, 1, -1},
    };
    for (const WriteCase& c : cases) {
        Reg reg{};
        const RegisterField& f = F(c.control);
        reg[f.address] = c.held;
        const auto bytes = Written(f, reg, c.item);
        if (c.written < 0) {
            EXPECT_FALSE(bytes) << c.control << " item " << c.item;
        } else {
            ASSERT_TRUE(bytes) << c.control << " item " << c.item;
            EXPECT_EQ(*bytes, std::vector<uint8_t>{uint8_t(c.written)}) << c.control << " item " << c.item;
        }
    }
}

TEST(ItemToRegister, EveryItemOfEveryListRoundTrips) {
    // what a selection writes is shown back as the same selection
    for (const RegisterField& f : kRegisterMap) {
        const RowDef* row = FindRow(f.control);
        if (row->kind == Kind::IntBar || row->kind == Kind::DecimalBar) continue;
        const int n = ItemCount(f.control);
        for (int item = 0; item < n; ++item) {
            Reg reg{};
            reg[f.address] = 0x55;
            if (const auto bytes = Written(f, reg, item)) reg[f.address] = (*bytes)[0];
            EXPECT_EQ(Shown(f, reg, n), item) << f.control;
            EXPECT_FALSE(Written(f, reg, item)) << f.control << " writes again";
        }
    }
}

struct BarCase {
    const char* control;
    std::array<uint8_t, 2> held;   // mirror at the field's address (and the next byte)
    double value;                  // the bar's value
    std::vector<uint8_t> written;  // empty: no write
    double shown;
};

TEST(BarToRegister, HalfUnitsThicknessAndTenBitLevel) {
    const BarCase cases[] = {
        {"AudioMeters_Yellow_ComboTrackBar", {0, 0}, 12.34, {24}, 12.0},
        {"AudioMeters_Yellow_ComboTrackBar", {0, 0}, 12.75, {25}, 12.5},
        {"AudioMeters_Yellow_ComboTrackBar", {25, 0}, 12.5, {}, 12.5},
        {"AudioMeters_Green_ComboTrackBar", {9, 0}, 100, {200}, 100},
        {"AudioMeters_START_ComboTrackBar", {0, 0}, 25, {50}, 25},
        {"Graticules_SA_XS_ComboTrackBar", {0, 0}, 17.5, {35}, 17.5},
        {"Graticules_ST_YE_ComboTrackBar", {0, 0}, 0.4, {}, 0},
        {"AudioMeters_THICKNESS_ComboTrackBar", {0x50, 0}, 32, {0x5F}, 32},
        {"AudioMeters_THICKNESS_ComboTrackBar", {0x51, 0}, 3, {0x50}, 2},
        {"AudioMeters_THICKNESS_ComboTrackBar", {0x50, 0}, 3, {}, 2},
        {"AudioMeters_THICKNESS_ComboTrackBar", {0xF0, 0}, 9, {0xF3}, 8},
        {"Scaling_DUC_TH1_ComboTrackBar", {0xA8, 0}, 1023, {0xAB, 0xFF}, 1023},
        {"Scaling_DUC_TH1_ComboTrackBar", {0xFF, 0xFF}, 0, {0xFC, 0x00}, 0},
        {"Scaling_DUC_TH1_ComboTrackBar", {0x01, 0x2C}, 300, {}, 300},
        {"Scaling_DUC_TH1_ComboTrackBar", {0x01, 0x2C}, 301, {0x01, 0x2D}, 301},
        {"Scaling_DUC_TH1_ComboTrackBar", {0x02, 0x2C}, 300, {0x01, 0x2C}, 300},
    };
    for (const BarCase& c : cases) {
        Reg reg{};
        const RegisterField& f = F(c.control);
        reg[f.address] = c.held[0];
        reg[f.address + 1] = c.held[1];
        const auto bytes = Written(f, reg, c.value);
        if (c.written.empty()) {
            EXPECT_FALSE(bytes) << c.control << " " << c.value;
        } else {
            ASSERT_TRUE(bytes) << c.control << " " << c.value;
            EXPECT_EQ(*bytes, c.written) << c.control << " " << c.value;
            std::copy(bytes->begin(), bytes->end(), reg.begin() + f.address);
        }
        // what the device then holds is what the bar shows
        EXPECT_EQ(Shown(f, reg), c.shown) << c.control << " " << c.value;
    }
}

TEST(BarFromRegister, Decoding) {
    struct Case {
        const char* control;
        std::array<uint8_t, 2> held;
        double value;
    } cases[] = {
        {"AudioMeters_Yellow_ComboTrackBar", {25, 0}, 12.5},
        {"Graticules_SA_XE_ComboTrackBar", {165, 0}, 82.5},
        {"AudioMeters_THICKNESS_ComboTrackBar", {0x3F, 0}, 32},
        {"AudioMeters_THICKNESS_ComboTrackBar", {0x30, 0}, 2},
        {"Scaling_DUC_TH1_ComboTrackBar", {0xFE, 0x10}, 0x210},
    };
    for (const Case& c : cases) {
        Reg reg{};
        const RegisterField& f = F(c.control);
        reg[f.address] = c.held[0];
        reg[f.address + 1] = c.held[1];
        EXPECT_EQ(Shown(f, reg), c.value) << c.control;
    }
}

TEST(Graticules, PresetsAndPartners) {
    struct Case {
        const char* button;
        std::vector<uint8_t> sa, st;
    } cases[] = {
        {"Graticules_DEFAULT_Button", {10, 10, 190, 190}, {20, 20, 180, 180}},
        {"Graticules_LB_Button", {35, 10, 165, 190}, {45, 20, 155, 180}},
        {"Graticules_PB_Button", {10, 35, 190, 165}, {20, 45, 180, 155}},
    };
    for (const Case& c : cases) {
        const GraticulePreset* p = nullptr;
        for (const GraticulePreset& g : kGraticulePresets)
            if (g.button == c.button) p = &g;
        ASSERT_NE(p, nullptr) << c.button;
        EXPECT_EQ(std::vector<uint8_t>(p->bytes.begin(), p->bytes.begin() + 4), c.sa) << c.button;
        EXPECT_EQ(std::vector<uint8_t>(p->bytes.begin() + 4, p->bytes.end()), c.st) << c.button;
    }
    // the preset's bytes in order are the fields of these bars, four by four at 81 and 86
    for (size_t i = 0; i < kGraticuleBars.size(); ++i)
        EXPECT_EQ(F(kGraticuleBars[i]).address, (i < 4 ? kSafeActionAddress : kSafeTitleAddress) + i % 4);
    EXPECT_EQ(std::string(kGraticuleBars[2]), "Graticules_SA_XE_ComboTrackBar");
    EXPECT_EQ(std::string(kGraticuleBars[5]), "Graticules_ST_YS_ComboTrackBar");

    bool is_start = false;
    const GraticulePair* p = FindGraticulePair("Graticules_ST_YE_ComboTrackBar", &is_start);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(is_start);
    EXPECT_EQ(p->start, "Graticules_ST_YS_ComboTrackBar");
    p = FindGraticulePair("Graticules_SA_XS_ComboTrackBar", &is_start);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(is_start);
    EXPECT_EQ(p->end, "Graticules_SA_XE_ComboTrackBar");
    EXPECT_EQ(FindGraticulePair("AudioMeters_START_ComboTrackBar"), nullptr);
}

}  // namespace
}  // namespace vantrel::zna
