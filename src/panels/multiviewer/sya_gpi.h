// The GPI connector of the multiviewers: which models show what on the GPI tab, the pin configurations
// and their register byte, the function label of every pin for every configuration and window count,
// and a drawing of the 8-pin connector of the 4-window models.
//
// A pin connected to ground triggers its function in the device; the panel only labels the pins and
// writes the chosen configuration number to register byte 86.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "panels/multiviewer/sya_items.h"

class QPainter;
class QRectF;
class QString;

namespace vantrel::sya {

constexpr int kGpiPins = 37;
constexpr uint16_t kGpiConfigAddress = 86;
constexpr std::string_view kGpiConfigCaption = "GPI Configuration";
constexpr std::string_view kGpiNote = "Enable the Function of the GPI Pin by connecting it to Ground";

// What the GPI tab shows for a model.
struct GpiView {
    bool tab = false;      // the GPI tab is shown
    int pins = 0;          // pin rows shown, from pin 1
    bool picture = false;  // the connector picture is shown
    int configs = 0;       // configurations; the list and its caption are shown when more than one
    uint8_t mask = 0;      // bits of byte 86 holding the configuration; 0: the list is not refreshed
    bool operator==(const GpiView&) const = default;
};
GpiView GpiViewOf(uint32_t model);

// "0", "1", "2": the configuration list holds the first `configs` of them.
extern const std::array<std::string_view, 3> kGpiConfigItems;
ItemList GpiConfigItems(uint32_t model);

// The configuration a register byte 86 holds for the model; nothing for a model whose list is not
// refreshed.
std::optional<uint8_t> GpiConfigOf(uint32_t model, uint8_t byte86);
// The list item showing configuration `value`: -1 (no item) when the value lies beyond the list.
int GpiConfigItem(uint32_t model, uint8_t value);
// The byte 86 written when the user picks `item`: the item within the model's mask, as the whole
// byte; nothing when the mirror already holds it on the mask (or the model has no configuration).
std::optional<uint8_t> GpiConfigWrite(uint32_t model, int item, uint8_t mirror86);

// Labels of pins 1 to 37 (index 0 is pin 1). 4 windows: pins 1 to 8 (configuration 0, any other
// configuration as 1), the rest empty. 6, 12 and any other count (16, also 9): Ground, RS485 and the 32
// slots of that count's column for the configuration, or the count's last column for a configuration
// without one. Nothing when neither a configuration nor a window count is known (both 255): the pins
// keep their labels.
using GpiLabels = std::array<std::string, kGpiPins>;
std::optional<GpiLabels> GpiPinLabels(uint8_t config, uint8_t windows);

// The 32 function slots of the 37-pin connector: slot 2m is pin 3 + m, slot 2m + 1 pin 22 + m.
constexpr int GpiSlotPin(int slot) {
    return slot % 2 == 0 ? 3 + slot / 2 : 22 + slot / 2;
}

// "PIN 12 =".
std::string GpiPinCaption(int pin);
// Pins stand in three columns (1-13, 14-26, 27-37); column and row from 0.
struct GpiPinPlace {
    int column;
    int row;
};
constexpr GpiPinPlace GpiPinPlaceOf(int pin) {
    return {(pin - 1) / 13, (pin - 1) % 13};
}
// Width of a pin's description label: pin 7 of the 4-window models carries a long text.
constexpr int GpiPinDescWidth(int pin, uint8_t windows) {
    return pin == 7 && windows == 4 ? 340 : 155;
}

// The connector picture: 276 x 242 pixels on the GPI tab.
constexpr int kGpiPictureWidth = 276;
constexpr int kGpiPictureHeight = 242;
// Draws the 8-pin terminal block of the 4-window models into `rect`: the block with its numbered
// terminals, and below it each pin's number with its label (labels[i] is pin i + 1; missing labels are
// left blank, long ones shortened to fit). Draws nothing outside `rect` and leaves the painter's
// state as it was.
void PaintGpiConnector(QPainter& painter, const QRectF& rect, std::span<const QString> labels);

}  // namespace vantrel::sya
