// The GPI connector picture, drawn into an image, and the panel's model numbers against the data's.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

#include "firmware/device_table.h"
#include "panels/multiviewer/sya_gpi.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel::sya {
namespace {

constexpr QRgb kBackground = 0xFF336699;

QImage Canvas() {
    QImage image(400, 320, QImage::Format_ARGB32);
    image.fill(kBackground);
    return image;
}

std::vector<QString> FourWindowLabels(uint8_t config) {
    std::vector<QString> labels;
    const GpiLabels pins = *GpiPinLabels(config, 4);
    for (int i = 0; i < 8; ++i) labels.push_back(QString::fromStdString(pins[i]));
    return labels;
}

QImage Paint(const QRectF& rect, const std::vector<QString>& labels) {
    QImage image = Canvas();
    QPainter painter(&image);
    PaintGpiConnector(painter, rect, labels);
    return image;
}

TEST(GpiPicture, DrawsInsideItsRectOnly) {
    const QRect rect(50, 30, kGpiPictureWidth, kGpiPictureHeight);
    const QImage image = Paint(rect, FourWindowLabels(0));
    int changed_inside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = rect.contains(x, y);
            const bool changed = image.pixel(x, y) != kBackground;
            if (!inside) {
                ASSERT_FALSE(changed) << x << "," << y;
            }
            changed_inside += changed;
        }
    EXPECT_EQ(changed_inside, rect.width() * rect.height());  // the whole picture is painted over
}

TEST(GpiPicture, ShowsTheLabelsItIsGiven) {
    const QRectF rect(0, 0, kGpiPictureWidth, kGpiPictureHeight);
    const QImage config0 = Paint(rect, FourWindowLabels(0));
    const QImage config1 = Paint(rect, FourWindowLabels(1));
    const QImage blank = Paint(rect, {});
    EXPECT_NE(config0, config1);
    EXPECT_NE(config0, blank);
    // pins 4, 5 and 8 read the same in both configurations: only other lines differ, and only below
    // the terminal block
    int first_difference = -1;
    for (int y = 0; y < config0.height() && first_difference < 0; ++y)
        for (int x = 0; x < config0.width(); ++x)
            if (config0.pixel(x, y) != config1.pixel(x, y)) {
                first_difference = y;
                break;
            }
    EXPECT_GT(first_difference, kGpiPictureHeight / 3);
}

TEST(GpiPicture, LeavesThePainterAsItWas) {
    QImage image = Canvas();
    QPainter painter(&image);
    const QPen pen(Qt::red, 3);
    painter.setPen(pen);
    painter.setBrush(Qt::blue);
    const QFont font = painter.font();
    PaintGpiConnector(painter, QRectF(10, 10, 100, 80), FourWindowLabels(1));
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));
    EXPECT_EQ(painter.font(), font);
    EXPECT_FALSE(painter.hasClipping());
    // an empty rect draws nothing
    painter.end();
    const QImage before = image;
    QPainter again(&image);
    PaintGpiConnector(again, QRectF(5, 5, 0, 0), FourWindowLabels(0));
    again.end();
    EXPECT_EQ(image, before);
}

// The panel's own model numbers and flags agree with the data's.
TEST(Models, PanelAndDataAgree) {
    static_assert(uint32_t(vantrel::kSyaSYA) == kSYA && uint32_t(vantrel::kSyaTBA) == kTBA &&
                  uint32_t(vantrel::kSyaHNA) == kHNA && uint32_t(vantrel::kSyaEWA) == kEWA &&
                  uint32_t(vantrel::kSyaGEA) == kGEA && uint32_t(vantrel::kSyaJUC) == kJUC &&
                  uint32_t(vantrel::kSyaJUD) == kJUD && uint32_t(vantrel::kSyaUJA) == kUJA &&
                  uint32_t(vantrel::kSyaUKA) == kUKA);
    for (int windows = 0; windows <= 20; ++windows)
        for (int model = 0; model <= 8; ++model) {
            const PanelVariant panel = SyaVariantOf(uint8_t(windows), uint8_t(model), 0);
            EXPECT_EQ(panel.bits, ModelBitOf(uint8_t(windows), uint8_t(model))) << windows << "/" << model;
            if (panel.bits) {
                const DeviceRow* row = FindDevice(FindModel(panel.bits)->catalogue);
                ASSERT_NE(row, nullptr);
                EXPECT_EQ(&FirmwareOf(*row), panel.firmware);
            }
        }
}

}  // namespace
}  // namespace vantrel::sya
