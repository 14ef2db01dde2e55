#include "panels/multiviewer/sya_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <string>

#include "panels/converter/zna_format.h"
#include "panels/converter/zna_registers.h"

namespace vantrel::sya {

std::string CalcFormatString(uint8_t a, uint8_t b) {
    return zna::CalcFormatString(a, b);
}

// --- lists whose items are not their register values ---

namespace {

// The short list's runs: items [first, first + count) have codes item + offset.
struct CodeRun {
    int first, count, offset;
};
constexpr CodeRun kShortRuns[] = {{0, 5, 0}, {5, 11, 5}, {16, 5, 7}};

}  // namespace

uint8_t OutFormatCode(int item, uint32_t model) {
    if (item < 0) return 0;
    if (!(model & kLITE)) return static_cast<uint8_t>(item);
    for (const CodeRun& r : kShortRuns)
        if (item >= r.first && item < r.first + r.count) return static_cast<uint8_t>(item + r.offset);
    return static_cast<uint8_t>(item + kShortRuns[2].offset);  // beyond the list: continue the last run
}

int OutFormatItem(uint8_t code, uint32_t model) {
    if (!(model & kLITE)) return code;
    if (code > 22) return code - 7;
    if (code >= 10) return code - 5;
    return code;
}

uint8_t OutputSelectCode(int item) {
    return item <= 0 ? 0 : static_cast<uint8_t>(2 * item - 1);
}
int OutputSelectItem(uint8_t byte) {
    return (byte & 1) ? ((byte >> 1) & 15) + 1 : 0;
}

uint8_t ReferenceCode(int item) {
    return item <= 0 ? 0 : static_cast<uint8_t>(2 * item - 1);
}
int ReferenceItem(uint8_t byte) {
    switch (byte) {
        case 1:
            return 1;
        case 3:
            return 2;
        case 5:
            return 3;
        case 7:
            return 4;
        default:
            return 0;
    }
}

uint8_t TransparencyCode(int item) {
    return static_cast<uint8_t>(3 - std::clamp(item, 0, 2));
}
int TransparencyItem(uint8_t value) {
    return value == 3 ? 0 : value == 2 ? 1 : 2;
}

// --- half units ---

uint8_t HalfUnitsByte(double value) {
    if (!(value > 0)) return 0;  // also NaN
    if (value >= 127.5) return 255;
    // In tenths, as the one-decimal control shows the value; then twice that, truncated to halves.
    const long long tenths = std::llround(value * 10);
    return static_cast<uint8_t>(std::min<long long>(tenths * 2 / 10, 255));
}

// --- audio-meter pairs ---

MeterLayout MeterLayoutOf(uint8_t windows) {
    switch (windows) {
        case 4:
        case 16:
            return MeterLayout::TwoBit;
        case 6:
        case 9:
        case 12:
            return MeterLayout::Nibble;
        default:
            return MeterLayout::None;
    }
}

ByteBit MeterField(uint8_t windows, int n, Side side) {
    const bool right = side == Side::Right;
    switch (MeterLayoutOf(windows)) {
        case MeterLayout::TwoBit: {
            const int shift = (n % 2 ? 0 : 4) + (right ? 2 : 0);
            return {static_cast<uint16_t>(kMeterPairAddress + (n - 1) / 2),
                    static_cast<uint8_t>(3u << shift)};
        }
        case MeterLayout::Nibble:
            return {static_cast<uint16_t>(kMeterPairAddress + (n - 1)),
                    static_cast<uint8_t>(right ? 0xF0 : 0x0F)};
        case MeterLayout::None:
            break;
    }
    return {kMeterPairAddress, 0};
}

namespace {

int Shift(uint8_t mask) {
    return mask ? std::countr_zero(mask) : 0;
}

}  // namespace

uint8_t MeterWrite(uint8_t windows, uint8_t old, int n, Side side, int k) {
    const ByteBit f = MeterField(windows, n, side);
    if (f.mask == 0) return old;
    const FieldCodec& c =
        MeterLayoutOf(windows) == MeterLayout::TwoBit ? codec::MeterTwoBit : codec::MeterNibble;
    const uint32_t value = c.encode(k);
    return static_cast<uint8_t>((old & ~f.mask) | ((value << Shift(f.mask)) & f.mask));
}

int MeterButton(uint8_t windows, uint8_t byte, int n, Side side) {
    const ByteBit f = MeterField(windows, n, side);
    if (f.mask == 0) return 0;
    const FieldCodec& c =
        MeterLayoutOf(windows) == MeterLayout::TwoBit ? codec::MeterTwoBit : codec::MeterNibble;
    return static_cast<int>(c.decode((byte & f.mask) >> Shift(f.mask)));
}

size_t MeterBlockSize(uint8_t windows) {
    switch (MeterLayoutOf(windows)) {
        case MeterLayout::TwoBit:
            return windows / 2;
        case MeterLayout::Nibble:
            return windows;
        case MeterLayout::None:
            break;
    }
    return 0;
}

std::vector<uint8_t> MeterAllBlock(std::span<const uint8_t> block, uint8_t windows, Side side, int count) {
    const size_t size = MeterBlockSize(windows);
    std::vector<uint8_t> out(block.begin() + kMeterPairAddress, block.begin() + kMeterPairAddress + size);
    if (MeterLayoutOf(windows) == MeterLayout::TwoBit && count > 2) return out;
    for (int n = 1; n <= windows; ++n) {
        uint8_t& byte = out[MeterField(windows, n, side).address - kMeterPairAddress];
        byte = MeterWrite(windows, byte, n, side, count);
    }
    return out;
}

MeterTag MeterAllTag(int tag) {
    return {0, tag < 5 ? Side::Left : Side::Right, tag % 5};
}

// --- graticules ---

PartnerLimit GraticulePartnerLimit(int k, double value) {
    const bool start = GraticuleIsStart(k);
    return {GraticulePartner(k), start, start ? value + kGraticuleGap : value - kGraticuleGap};
}

constinit const std::array<GraticulePreset, 3> kGraticulePresets = {{
    {"Anamorphic", {10, 10, 190, 190, 20, 20, 180, 180}},
    {"16:9 LB on 4:3", {10, 32, 190, 167, 20, 40, 180, 160}},
    {"4:3 PB on 16:9", {32, 10, 167, 190, 40, 20, 160, 180}},
}};

std::vector<uint8_t> GraticulePresetBlock(int preset, uint8_t windows) {
    std::vector<uint8_t> out;
    const auto& bytes = kGraticulePresets.at(static_cast<size_t>(preset)).bytes;
    for (int n = 0; n < windows; ++n) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// --- register field table ---

uint32_t ModelsWithWindows(int n) {
    uint32_t bits = 0;
    for (const ModelDef& m : kModels)
        if (m.windows >= n) bits |= m.bit;
    return bits;
}

namespace {

namespace fc = vantrel::codec;

constexpr uint32_t kTwoBitMeters = (kPAIR | kGEA | kUKA | kHNA);  // EWA has no meters

// A when_any condition for exactly these models: an empty set must not read as "every model".
constexpr uint32_t Only(uint32_t models) {
    return models ? models : kNever;
}

struct Builder {
    std::deque<std::string> names;  // the per-window control names, kept for the rows' pointers
    std::vector<RegisterField> rows;

    const char* Name(std::string_view base, int index) {
        names.push_back(std::string(base) + "[" + std::to_string(index) + "]");
        return names.back().c_str();
    }
    // One byte at `a`: its bits `mask`, the codec, the kept bits, the compared bits (0: the field's).
    void Add(uint16_t a, uint8_t mask, const FieldCodec& c, uint8_t keep, const char* control, uint32_t any,
             uint32_t none, uint8_t compare = 0, uint32_t flags = kFieldNone) {
        if (any == kNever) return;  // a window no model of this control has
        rows.push_back({a, 1, mask, c, keep, control, any, none, compare, flags});
    }
    // The field's value as the whole byte.
    void Whole(uint16_t a, uint8_t mask, const FieldCodec& c, const char* control, uint32_t any = 0,
               uint32_t none = 0, uint8_t compare = 0) {
        Add(a, mask, c, 0x00, control, any, none, compare);
    }
    // The field's bits replaced, every other bit of the byte kept, the whole byte compared.
    void Keeps(uint16_t a, uint8_t mask, const FieldCodec& c, const char* control, uint32_t any = 0,
               uint32_t none = 0) {
        Add(a, mask, c, static_cast<uint8_t>(~mask), control, any, none, 0xFF);
    }
    void WindowBit(uint16_t first, std::string_view base, int n, uint32_t any, uint32_t none = 0) {
        const ByteBit b = sya::WindowBit(first, n);
        Keeps(b.address, b.mask, fc::Direct, Name(base, n - 1), Only(any & ModelsWithWindows(n)), none);
    }
};

void BuildRegisterMap(Builder& b) {
    const auto In = ModelsWithWindows;

    // HDMI outputs: GEA has four, with sources and two loop outputs; every other model but CARD one.
    for (int k = 1; k <= 4; ++k) {
        const uint16_t a = HdmiOutputAddress(k);
        // bits 6-7 cleared by either write, the whole byte compared
        b.Add(a, 0x07, fc::List<5, 4>, 0x38, b.Name("Control_HO_Source_RadioButtons", k - 1), kGEA, 0, 0xFF);
        b.Add(a, 0x38, fc::List<7, 6>, 0x07, b.Name("Control_HO_Type_ComboBox", k - 1), kGEA, 0, 0xFF);
    }
    b.Add(36, 0x01, fc::Direct, 0x02, "Control_LP2_EN_RadioButtons", kGEA, 0, 0xFF);
    b.Add(36, 0x02, fc::Direct, 0x01, "Control_LP4_EN_RadioButtons", kGEA, 0, 0xFF);
    b.Whole(48, 0x07, fc::List<7, 6>, "Control_HO_Type_ComboBox[0]", 0, kGEA | kCARD);
    // Test pattern generator (JUC).
    b.Keeps(14, 0x01, fc::Direct, "Control_TPG_EN_CheckBox", kJUC);
    b.Keeps(14, 0x7E, fc::Direct, "Control_TPG_Pattern_ComboBox", kJUC);
    b.Whole(15, 0x03, fc::Direct, "Control_Test_Audio_ComboBox", kJUC);
    b.Whole(88, 0x01, fc::Direct, "Control_OUT_3G_B_RadioButtons", 0, kLITE);

    // Multi-View.
    b.Whole(49, 0x1F, codec::OutputSelect, "MultiView_OutputSelectComboBox");
    b.Whole(50, 0x1F, fc::Direct, "MultiView_OutFormatComboBox", 0, kLITE);
    b.Whole(50, 0x1F, codec::OutFormatShort, "MultiView_OutFormatComboBox", kLITE);
    b.Whole(53, 0x0F, fc::Direct, "MultiView_NumWindowsComboBox");
    b.Whole(54, 0x1F, fc::Direct, "MultiView_LayoutComboBox");
    b.Keeps(55, 0x0F, fc::Direct, "MultiView_AudioSourceComboBox");
    b.Whole(51, 0x07, codec::Reference, "MultiView_ReferenceComboBox");
    b.Keeps(52, 0x01, fc::Direct, "MultiView_FSScaledCheckBox", 0, kGEA);
    b.Whole(80, 0x03, fc::Direct, "MultiView_OSINFormatEnableComboBox");
    b.Keeps(55, 0x30, fc::Direct, "MultiView_OSAudioSourceIDEnableComboBox");
    b.Whole(87, 0x01, fc::Direct, "MultiView_ApplyTallyToComboBox", kPAIR | kUKA, 0, 0xFF);
    b.Whole(87, 0x03, fc::Direct, "MultiView_ApplyTallyToComboBox", 0, kLITE | kPAIR | kUKA, 0xFF);
    b.Whole(111, 0xFF, codec::Transparency, "MultiView_TallyTransparencyComboBox", 0, kLITE);

    // Routing.
    for (int n = 1; n <= 16; ++n) {
        const ByteBit r = RoutingField(n);
        b.Keeps(r.address, r.mask, fc::Direct, b.Name("Routing_WindowSourceComboBox", n - 1), Only(In(n)));
    }
    // UMDs.
    for (int n = 1; n <= 16; ++n) {
        b.WindowBit(kUmdEnableAddress, "UMDs_EnableCheckBox", n, kAllModels);
        b.Whole(TslAddress(n), 0x7F, fc::Direct, b.Name("UMDs_TSL_Address_SpinBox", n - 1), Only(In(n)),
                kLITE);
    }
    b.Whole(98, 0x03, fc::Direct, "UMDs_Justify");

    // Audio meters (none on EWA).
    for (int n = 1; n <= 16; ++n) {
        for (Side side : {Side::Left, Side::Right}) {
            const char* name = b.Name(side == Side::Left ? "AudioMeters_Left_Enable_RadioButtons"
                                                         : "AudioMeters_Right_Enable_RadioButtons",
                                      n - 1);
            if (kTwoBitMeters & In(n)) {
                // the 4-window models lay out their two bytes as the 16-window model does
                const ByteBit f = MeterField(16, n, side);
                b.Keeps(f.address, f.mask, codec::MeterTwoBit, name, Only(kTwoBitMeters & In(n)));
            }
            if (kFIVE & In(n)) {
                const ByteBit f = MeterField(12, n, side);
                b.Keeps(f.address, f.mask, codec::MeterNibble, name, Only(kFIVE & In(n)));
            }
        }
    }
    b.Keeps(124, 0x01, fc::Direct, "AudioMeters_ScaleEnableCheckBox", 0, kEWA);
    b.Keeps(124, 0x06, zna::codec::Combination, "AudioMeters_CombinationComboBox", 0, kEWA);
    b.Keeps(124, 0x18, codec::Transparency, "AudioMeters_TransparencyComboBox", 0, kEWA);
    b.Keeps(124, 0xE0, fc::Direct, "AudioMeters_BarScaleComboBox", 0, kEWA);
    b.Add(125, 0x03, fc::Direct, 0xFC, "AudioMeters_BarBalasticsCombinationComboBox", 0, kEWA);
    b.Keeps(125, 0x0C, fc::Direct, "AudioMeters_FloatBalasticsComboBox", 0, kEWA);
    b.Keeps(125, 0x30, fc::Direct, "AudioMeters_RefComboBox", 0, kEWA);
    b.Whole(126, 0xFF, codec::Half, "AudioMeters_Yellow_ComboTrackBar", 0, kEWA);
    b.Whole(127, 0xFF, codec::Half, "AudioMeters_Green_ComboTrackBar", 0, kEWA);

    // Graticules, per window: the three on/off boxes, then the eight bars.
    static constexpr std::string_view kOnBoxes[3] = {"Graticules_SA_CheckBox", "Graticules_ST_CheckBox",
                                                     "Graticules_CC_CheckBox"};
    static constexpr std::string_view kBars[8] = {
        "Graticules_SA_XS_ComboTrackBar", "Graticules_SA_YS_ComboTrackBar", "Graticules_SA_XE_ComboTrackBar",
        "Graticules_SA_YE_ComboTrackBar", "Graticules_ST_XS_ComboTrackBar", "Graticules_ST_YS_ComboTrackBar",
        "Graticules_ST_XE_ComboTrackBar", "Graticules_ST_YE_ComboTrackBar"};
    for (int n = 1; n <= 16; ++n) {
        for (int g = 0; g < 3; ++g) b.WindowBit(kGraticuleOnAddress[g], kOnBoxes[g], n, kGRAT);
        for (int k = 0; k < 8; ++k)
            b.Add(GraticuleAddress(n, k), 0xFF, codec::Half, 0x00, b.Name(kBars[k], n - 1),
                  Only(kGRAT & In(n)), 0, 0, kFieldOwnHandler | kFieldSkipHovered | kFieldNormaliseAlways);
    }
    // Flips.
    for (int n = 1; n <= 16; ++n) {
        b.WindowBit(kFlipHorizontalAddress, "Flip_HF_CheckBox", n, kFLIP);
        b.WindowBit(kFlipVerticalAddress, "Flip_VF_CheckBox", n, kFLIP);
    }

    // Colours.
    b.Whole(84, 0x07, fc::Direct, "Colours_BackgroundComboBox");
    b.Whole(85, 0x07, fc::Direct, "Colours_BorderColourComboBox");
    b.Whole(96, 0x1F, fc::OverlayColour, "Colours_UMDForegroundComboBox");
    b.Whole(97, 0x1F, fc::OverlayColour, "Colours_UMDBackgroundComboBox");
    b.Whole(81, 0x1F, fc::OverlayColour, "Colours_OSFormatForegroundComboBox");
    b.Whole(82, 0x1F, fc::OverlayColour, "Colours_OSFormatBackgroundComboBox");
    b.Whole(101, 0x1F, fc::OverlayColour, "Colours_Outside_SA_Colour_ComboBox", kGRAT);
    b.Whole(102, 0x1F, fc::OverlayColour, "Colours_SA_Colour_ComboBox", kGRAT);
    b.Whole(103, 0x1F, fc::OverlayColour, "Colours_ST_Colour_ComboBox", kGRAT);
    b.Whole(104, 0x1F, fc::OverlayColour, "Colours_CC_Colour_ComboBox", kGRAT);

    // GPI configuration: the item index within the model's mask, written as the whole byte.
    b.Add(86, 0x03, fc::Direct, 0x00, "GPI_ConfigComboBox", kHNA, 0, 0, kFieldOwnHandler | kFieldNoRefresh);
    b.Add(86, 0x01, fc::Direct, 0x00, "GPI_ConfigComboBox", kTBA | kPAIR, 0, 0,
          kFieldOwnHandler | kFieldNoRefresh);

    // Setup.
    b.Whole(90, 0x07, fc::Direct, "Setup_LCDOffTimeComboBox", 0, kCARD);
    b.Whole(91, 0x07, fc::Direct, "Setup_ReturnToStatusTimeComboBox", 0, kCARD);
    b.Whole(94, 0x01, fc::Direct, "Setup_AutoSaveCheckBox", 0, 0, 0xFF);
    // written as 0 to 3, read as bits 0-2
    b.Whole(92, 0x07, fc::Direct, "Setup_DemoCycleTypeComboBox");
    b.Whole(93, 0xFF, fc::MinusOne, "Setup_DemoCycleTimeSpinBox");

    // Never shown; outside the register block, written without comparing.
    b.Add(kTslRxTxAddress, 0x01, fc::Direct, 0x00, "UMDs_TSL_RXTX_CheckBox", 0, 0, 0, kFieldAlwaysWrite);
}

struct Table {
    Builder b;
    Table() { BuildRegisterMap(b); }
};

}  // namespace

std::span<const RegisterField> RegisterMap() {
    static const Table table;
    return table.b.rows;
}

const RegisterField* FindField(std::string_view control, uint32_t model) {
    for (const RegisterField& f : RegisterMap())
        if (control == f.control && f.AppliesTo(model)) return &f;
    return nullptr;
}

}  // namespace vantrel::sya
