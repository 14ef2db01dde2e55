#include "panels/multiviewer/sya_gpi.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <algorithm>

namespace vantrel::sya {

// --- models and configurations ---

namespace {

struct GpiModelRow {
    uint32_t models;
    GpiView view;
};
constexpr GpiModelRow kGpiModels[] = {
    {kPAIR, {true, 8, true, 2, 0x01}},
    {kSYA, {true, kGpiPins, false, 1, 0x00}},
    {kTBA, {true, kGpiPins, false, 2, 0x01}},
    {kHNA, {true, kGpiPins, false, 3, 0x03}},
};

}  // namespace

GpiView GpiViewOf(uint32_t model) {
    for (const GpiModelRow& r : kGpiModels)
        if (model != 0 && (model & ~r.models) == 0) return r.view;
    return {};
}

constinit const std::array<std::string_view, 3> kGpiConfigItems = {"0", "1", "2"};

ItemList GpiConfigItems(uint32_t model) {
    return ItemList(kGpiConfigItems).first(static_cast<size_t>(GpiViewOf(model).configs));
}

std::optional<uint8_t> GpiConfigOf(uint32_t model, uint8_t byte86) {
    const GpiView v = GpiViewOf(model);
    if (v.mask == 0) return std::nullopt;
    return static_cast<uint8_t>(byte86 & v.mask);
}

int GpiConfigItem(uint32_t model, uint8_t value) {
    return value < GpiViewOf(model).configs ? value : -1;
}

std::optional<uint8_t> GpiConfigWrite(uint32_t model, int item, uint8_t mirror86) {
    const GpiView v = GpiViewOf(model);
    if (v.mask == 0 || item < 0) return std::nullopt;
    const uint8_t value = static_cast<uint8_t>(item & v.mask);
    if ((mirror86 & v.mask) == value) return std::nullopt;
    return value;
}

// --- pin labels ---

namespace {

// The 8-pin connector of the 4-window models: configuration 0 and 1.
constexpr std::array<std::array<std::string_view, 8>, 2> kFourWindowPins = {{
    {"Tally 1 Enable", "Tally 2 Enable", "Tally 3 Enable", "RS485+", "RS485-", "Tally 4 Enable",
     "Toggle Outputs between MultiView, In1, In2, In3 and In4", "Ground"},
    {"Input 1 Select", "Input 2 Select", "Input 3 Select", "RS485+", "RS485-", "Input 4 Select",
     "MultiView Select", "Ground"},
}};

// Fixed pins of the 37-pin connector.
struct FixedPin {
    int pin;
    std::string_view label;
};
constexpr FixedPin kFixedPins[] = {
    {1, "Ground"}, {19, "Ground"}, {20, "Ground"}, {2, "RS485+"}, {21, "RS485-"}};

// A run of consecutive slots: window functions take consecutive windows, a text repeats.
enum class SlotKind : uint8_t { Green, Red, Blue, Yellow, Select, Text };
struct SlotRun {
    uint8_t first_slot;
    uint8_t count;
    SlotKind kind;
    uint8_t first_window;   // window functions
    std::string_view text;  // SlotKind::Text
};
constexpr std::string_view kFunctionNames[] = {"Tally Green", "Tally Red", "Tally Blue", "Tally Yellow",
                                               "Select"};

constexpr SlotRun Windows(uint8_t first_slot, uint8_t count, SlotKind kind, uint8_t first_window) {
    return {first_slot, count, kind, first_window, {}};
}
constexpr SlotRun Text(uint8_t first_slot, uint8_t count, std::string_view text) {
    return {first_slot, count, SlotKind::Text, 0, text};
}
constexpr std::string_view kMultiView = "MultiView Select";
constexpr std::string_view kToggle = "Output Select Toggle";

using S = SlotKind;
constexpr SlotRun kSix[] = {Windows(0, 6, S::Green, 1),   Windows(6, 6, S::Red, 1),
                            Windows(12, 6, S::Blue, 1),   Windows(18, 6, S::Yellow, 1),
                            Windows(24, 6, S::Select, 1), Text(30, 1, kMultiView),
                            Text(31, 1, kToggle)};
constexpr SlotRun kTwelve0[] = {Windows(0, 6, S::Green, 1),  Windows(6, 6, S::Green, 7),
                                Windows(12, 6, S::Red, 1),   Windows(18, 6, S::Red, 7),
                                Windows(24, 6, S::Green, 1), Text(30, 1, kMultiView),
                                Text(31, 1, kToggle)};
constexpr SlotRun kTwelve1[] = {Windows(0, 6, S::Green, 1),   Windows(6, 6, S::Green, 7),
                                Text(12, 6, "Not Used"),      Windows(18, 6, S::Select, 1),
                                Windows(24, 6, S::Select, 7), Text(30, 1, kMultiView),
                                Text(31, 1, kToggle)};
constexpr SlotRun kSixteen0[] = {Windows(0, 16, S::Green, 1), Windows(16, 16, S::Red, 1)};
constexpr SlotRun kSixteen1[] = {Windows(0, 16, S::Green, 1), Windows(16, 15, S::Red, 1),
                                 Text(31, 1, kToggle)};
constexpr SlotRun kSixteen2[] = {Windows(0, 14, S::Green, 1), Windows(14, 16, S::Select, 1),
                                 Text(30, 1, kMultiView), Text(31, 1, kToggle)};

struct SlotColumn {
    uint8_t windows;  // 0: any count without a column of its own
    uint8_t config;
    std::span<const SlotRun> runs;
};
// Per window count, its columns in configuration order.
constexpr SlotColumn kColumns[] = {
    {6, 0, kSix},      {12, 0, kTwelve0}, {12, 1, kTwelve1},
    {0, 0, kSixteen0}, {0, 1, kSixteen1}, {0, 2, kSixteen2},
};

std::span<const SlotRun> ColumnFor(uint8_t config, uint8_t windows) {
    const uint8_t count = (windows == 6 || windows == 12) ? windows : 0;
    const SlotColumn* chosen = nullptr;
    for (const SlotColumn& c : kColumns) {
        if (c.windows != count) continue;
        if (c.config == config) return c.runs;
        chosen = &c;  // the last column given for the count
    }
    return chosen->runs;
}

}  // namespace

std::optional<GpiLabels> GpiPinLabels(uint8_t config, uint8_t windows) {
    if (config == 255 && windows == 255) return std::nullopt;
    GpiLabels labels;
    if (windows == 4) {
        const auto& pins = kFourWindowPins[config == 0 ? 0 : 1];
        for (size_t i = 0; i < pins.size(); ++i) labels[i] = pins[i];
        return labels;
    }
    for (const FixedPin& f : kFixedPins) labels[f.pin - 1] = f.label;
    for (const SlotRun& run : ColumnFor(config, windows)) {
        for (int i = 0; i < run.count; ++i) {
            std::string& label = labels[GpiSlotPin(run.first_slot + i) - 1];
            if (run.kind == SlotKind::Text) {
                label = run.text;
            } else {
                label = "Window " + std::to_string(run.first_window + i) + " " +
                        std::string(kFunctionNames[static_cast<int>(run.kind)]);
            }
        }
    }
    return labels;
}

std::string GpiPinCaption(int pin) {
    return "PIN " + std::to_string(pin) + " =";
}

// --- the connector picture ---

void PaintGpiConnector(QPainter& painter, const QRectF& rect, std::span<const QString> labels) {
    constexpr int kPins = 8;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect, QColor(0xF4, 0xF4, 0xF0));

    const double margin = std::max(2.0, rect.width() * 0.04);
    const QRectF inner = rect.adjusted(margin, margin, -margin, -margin);
    if (inner.width() <= 0 || inner.height() <= 0) {
        painter.restore();
        return;
    }

    // The terminal block: a green body along the top, a row of screw terminals, the wire openings
    // along its lower edge.
    const double bodyH = inner.height() * 0.34;
    const QRectF body(inner.left(), inner.top(), inner.width(), bodyH);
    painter.setPen(QPen(QColor(0x1E, 0x4D, 0x2B), 1.5));
    painter.setBrush(QColor(0x2E, 0x8B, 0x57));
    painter.drawRoundedRect(body, 4, 4);

    const double pitch = body.width() / kPins;
    const double screwR = std::min(pitch, bodyH) * 0.25;
    QFont font = painter.font();
    font.setPixelSize(std::max(7, static_cast<int>(bodyH * 0.2)));
    font.setBold(true);
    painter.setFont(font);
    for (int i = 0; i < kPins; ++i) {
        const double cx = body.left() + pitch * (i + 0.5);
        const QPointF screw(cx, body.top() + bodyH * 0.3);
        painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        painter.setBrush(QColor(0xC8, 0xC8, 0xC8));
        painter.drawEllipse(screw, screwR, screwR);
        painter.drawLine(QPointF(cx - screwR * 0.7, screw.y()), QPointF(cx + screwR * 0.7, screw.y()));
        const QRectF opening(cx - pitch * 0.3, body.bottom() - bodyH * 0.27, pitch * 0.6, bodyH * 0.2);
        painter.setBrush(QColor(0x10, 0x10, 0x10));
        painter.drawRect(opening);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(cx - pitch / 2, body.top() + bodyH * 0.5, pitch, bodyH * 0.2),
                         Qt::AlignCenter, QString::number(i + 1));
    }

    // The legend: one line per pin, its number and its function.
    const double legendTop = body.bottom() + inner.height() * 0.04;
    const double lineH = (inner.bottom() - legendTop) / kPins;
    font.setBold(false);
    font.setPixelSize(std::max(7, static_cast<int>(lineH * 0.62)));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double numberW = metrics.horizontalAdvance(QStringLiteral("8 ")) + 4;
    painter.setPen(QColor(0x20, 0x20, 0x20));
    for (int i = 0; i < kPins; ++i) {
        const QRectF line(inner.left(), legendTop + lineH * i, inner.width(), lineH);
        painter.drawText(QRectF(line.left(), line.top(), numberW, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(i + 1));
        if (static_cast<size_t>(i) >= labels.size()) continue;
        const double textW = line.width() - numberW;
        const QString text = metrics.elidedText(labels[static_cast<size_t>(i)], Qt::ElideRight, textW);
        painter.drawText(QRectF(line.left() + numberW, line.top(), textW, lineH),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter.restore();
}

}  // namespace vantrel::sya
