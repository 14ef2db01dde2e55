// GPI pin labels for every configuration and window count, the configuration list and byte 86.
#include "panels/multiviewer/sya_gpi.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vantrel::sya {
namespace {

struct PinCase {
    uint8_t config, windows;
    int pin;
    const char* label;
};

TEST(GpiLabels, PinsOfEveryColumn) {
    const PinCase cases[] = {
        // VGRD-6W: slots alternate between the pins 3.. and 22..
        {0, 6, 1, "Ground"},
        {0, 6, 2, "RS485+"},
        {0, 6, 19, "Ground"},
        {0, 6, 20, "Ground"},
        {0, 6, 21, "RS485-"},
        {0, 6, 3, "Window 1 Tally Green"},
        {0, 6, 22, "Window 2 Tally Green"},
        {0, 6, 4, "Window 3 Tally Green"},
        {0, 6, 6, "Window 1 Tally Red"},      // slot 6
        {0, 6, 9, "Window 1 Tally Blue"},     // slot 12
        {0, 6, 30, "Window 6 Tally Blue"},    // slot 17
        {0, 6, 12, "Window 1 Tally Yellow"},  // slot 18
        {0, 6, 34, "Window 2 Select"},        // slot 25
        {0, 6, 18, "MultiView Select"},
        {0, 6, 37, "Output Select Toggle"},
        // VGRD-12W
        {0, 12, 6, "Window 7 Tally Green"},
        {0, 12, 9, "Window 1 Tally Red"},
        {0, 12, 33, "Window 12 Tally Red"},   // slot 23
        {0, 12, 15, "Window 1 Tally Green"},  // slot 24 repeats slot 0
        {0, 12, 36, "Window 6 Tally Green"},  // slot 29
        {1, 12, 9, "Not Used"},
        {1, 12, 28, "Not Used"},
        {1, 12, 10, "Not Used"},
        {1, 12, 29, "Not Used"},
        {1, 12, 11, "Not Used"},
        {1, 12, 30, "Not Used"},
        {1, 12, 12, "Window 1 Select"},
        {1, 12, 36, "Window 12 Select"},
        {1, 12, 18, "MultiView Select"},
        // VGRD-16W
        {0, 16, 9, "Window 13 Tally Green"},
        {0, 16, 29, "Window 16 Tally Green"},
        {0, 16, 11, "Window 1 Tally Red"},  // slot 16
        {0, 16, 18, "Window 15 Tally Red"},
        {0, 16, 37, "Window 16 Tally Red"},
        {1, 16, 18, "Window 15 Tally Red"},
        {1, 16, 37, "Output Select Toggle"},
        {2, 16, 10, "Window 1 Select"},
        {2, 16, 29, "Window 2 Select"},
        {2, 16, 36, "Window 16 Select"},  // slot 29
        {2, 16, 18, "MultiView Select"},
        {2, 16, 37, "Output Select Toggle"},
        // a configuration without a column of its own takes its count's last column
        {1, 6, 37, "Output Select Toggle"},
        {1, 6, 3, "Window 1 Tally Green"},
        {2, 12, 9, "Not Used"},
        {3, 16, 10, "Window 1 Select"},
        {200, 16, 29, "Window 2 Select"},
        // any count but 4, 6 and 12 uses the 16-window columns (9; none known yet)
        {0, 9, 37, "Window 16 Tally Red"},
        {2, 255, 10, "Window 1 Select"},
        // 4 windows: pins 1 to 8 only
        {0, 4, 1, "Tally 1 Enable"},
        {0, 4, 4, "RS485+"},
        {0, 4, 6, "Tally 4 Enable"},
        {0, 4, 7, "Toggle Outputs between MultiView, In1, In2, In3 and In4"},
        {0, 4, 8, "Ground"},
        {1, 4, 7, "MultiView Select"},
        {1, 4, 2, "Input 2 Select"},
        {5, 4, 6, "Input 4 Select"},
        {0, 4, 9, ""},
        {1, 4, 37, ""},
    };
    for (const PinCase& c : cases) {
        const std::optional<GpiLabels> labels = GpiPinLabels(c.config, c.windows);
        ASSERT_TRUE(labels.has_value());
        EXPECT_EQ((*labels)[c.pin - 1], c.label)
            << "config " << int(c.config) << ", " << int(c.windows) << " windows, pin " << c.pin;
    }
}

TEST(GpiLabels, NothingChangesBeforeAModelIsKnown) {
    EXPECT_FALSE(GpiPinLabels(255, 255).has_value());
    EXPECT_TRUE(GpiPinLabels(0, 255).has_value());
    EXPECT_TRUE(GpiPinLabels(255, 16).has_value());
}

// How many pins carry each function in each column: every window of the count gets exactly the
// functions its column names, no pin is left blank and no window function appears twice, except the
// 12-window configuration 0 whose last six slots repeat its first six.
TEST(GpiLabels, EveryColumnLabelsAllThirtySevenPins) {
    struct Column {
        uint8_t config, windows;
        std::map<std::string, int> per_window;  // function -> windows carrying it
        int duplicates;
    } columns[] = {
        {0,
         6,
         {{"Tally Green", 6}, {"Tally Red", 6}, {"Tally Blue", 6}, {"Tally Yellow", 6}, {"Select", 6}},
         0},
        {0, 12, {{"Tally Green", 12}, {"Tally Red", 12}}, 6},
        {1, 12, {{"Tally Green", 12}, {"Select", 12}}, 0},
        {0, 16, {{"Tally Green", 16}, {"Tally Red", 16}}, 0},
        {1, 16, {{"Tally Green", 16}, {"Tally Red", 15}}, 0},
        {2, 16, {{"Tally Green", 14}, {"Select", 16}}, 0},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(std::to_string(c.windows) + " windows, config " + std::to_string(c.config));
        const GpiLabels labels = *GpiPinLabels(c.config, c.windows);
        std::map<std::string, int> seen;
        std::map<std::string, int> functions;
        int duplicates = 0;
        for (const std::string& l : labels) {
            EXPECT_FALSE(l.empty());
            if (++seen[l] > 1 && l.starts_with("Window ")) ++duplicates;
            if (l.starts_with("Window ")) ++functions[l.substr(l.find(' ', 7) + 1)];
        }
        EXPECT_EQ(duplicates, c.duplicates);
        std::map<std::string, int> expected = c.per_window;
        if (c.duplicates) expected["Tally Green"] += c.duplicates;
        EXPECT_EQ(functions, expected);
        EXPECT_EQ(seen["Ground"], 3);
    }
}

TEST(GpiSlots, AlternateBetweenTheTwoPinRows) {
    EXPECT_EQ(GpiSlotPin(0), 3);
    EXPECT_EQ(GpiSlotPin(1), 22);
    EXPECT_EQ(GpiSlotPin(2), 4);
    EXPECT_EQ(GpiSlotPin(30), 18);
    EXPECT_EQ(GpiSlotPin(31), 37);
}

TEST(GpiView, WhatEachModelShows) {
    const std::pair<uint32_t, GpiView> cases[] = {
        {kJUC, {true, 8, true, 2, 0x01}},
        {kJUD, {true, 8, true, 2, 0x01}},
        {kSYA, {true, 37, false, 1, 0x00}},
        {kTBA, {true, 37, false, 2, 0x01}},
        {kHNA, {true, 37, false, 3, 0x03}},
        {kGEA, {}},
        {kEWA, {}},
        {kUJA, {}},
        {kUKA, {}},
        {0, {}},
    };
    for (const auto& [model, view] : cases) EXPECT_EQ(GpiViewOf(model), view) << model;
    EXPECT_EQ(GpiConfigItems(kHNA).size(), 3u);
    EXPECT_EQ(GpiConfigItems(kJUD).back(), "1");
    EXPECT_TRUE(GpiConfigItems(kGEA).empty());
}

TEST(GpiConfig, RegisterByte86) {
    // refresh: bits 0-1 for HNA, bit 0 for TBA, JUC and JUD; others are not refreshed
    EXPECT_EQ(GpiConfigOf(kHNA, 0xFE), 2);
    EXPECT_EQ(GpiConfigOf(kTBA, 0xFF), 1);
    EXPECT_EQ(GpiConfigOf(kJUC, 0x02), 0);
    EXPECT_FALSE(GpiConfigOf(kSYA, 0x01).has_value());
    EXPECT_FALSE(GpiConfigOf(kUJA, 0x01).has_value());
    // a value beyond the list shows no item
    EXPECT_EQ(GpiConfigItem(kHNA, 3), -1);
    EXPECT_EQ(GpiConfigItem(kHNA, 2), 2);
    EXPECT_EQ(GpiConfigItem(kTBA, 1), 1);
    EXPECT_EQ(GpiConfigItem(kSYA, 0), 0);
    EXPECT_EQ(GpiConfigItem(kSYA, 1), -1);
    // writing: the item within the mask as the whole byte; nothing when byte 86 already holds it
    EXPECT_EQ(GpiConfigWrite(kJUD, 1, 0x00), 1);
    EXPECT_EQ(GpiConfigWrite(kHNA, 2, 0x00), 2);
    EXPECT_FALSE(GpiConfigWrite(kHNA, 2, 0x06).has_value());
    EXPECT_EQ(GpiConfigWrite(kHNA, 0, 0x06), 0);
    EXPECT_EQ(GpiConfigWrite(kTBA, 1, 0xF0), 1);
    EXPECT_FALSE(GpiConfigWrite(kTBA, 0, 0xF0).has_value());
    EXPECT_FALSE(GpiConfigWrite(kHNA, -1, 0x00).has_value());
    EXPECT_FALSE(GpiConfigWrite(kSYA, 0, 0x01).has_value());
}

TEST(GpiPins, CaptionsAndPlaces) {
    EXPECT_EQ(GpiPinCaption(12), "PIN 12 =");
    EXPECT_EQ(GpiPinPlaceOf(1).column, 0);
    EXPECT_EQ(GpiPinPlaceOf(13).row, 12);
    EXPECT_EQ(GpiPinPlaceOf(14).column, 1);
    EXPECT_EQ(GpiPinPlaceOf(14).row, 0);
    EXPECT_EQ(GpiPinPlaceOf(37).column, 2);
    EXPECT_EQ(GpiPinPlaceOf(37).row, 10);
    EXPECT_EQ(GpiPinDescWidth(7, 4), 340);
    EXPECT_EQ(GpiPinDescWidth(7, 16), 155);
    EXPECT_EQ(GpiPinDescWidth(6, 4), 155);
}

}  // namespace
}  // namespace vantrel::sya
