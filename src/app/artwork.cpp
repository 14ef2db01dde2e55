#include "app/artwork.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleFactory>

namespace vantrel {

QPixmap DrawMakerLogo(QSize size) {
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    // A rounded badge with a strip of signal bars at its left, then the maker's name.
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(0x3a, 0x40, 0x4a));
    bg.setColorAt(1, QColor(0x1a, 0x1d, 0x22));
    p.setPen(QPen(QColor(0x70, 0x78, 0x84), h * 0.02));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(h * 0.02, h * 0.02, w - h * 0.04, h - h * 0.04), h * 0.18, h * 0.18);
    const QColor bars[] = {QColor(0xe8, 0xe8, 0xe8), QColor(0xe6, 0xc2, 0x29), QColor(0x2b, 0xb8, 0xc8),
                           QColor(0x3c, 0xb0, 0x4a), QColor(0xc0, 0x3a, 0xb0), QColor(0xd8, 0x3a, 0x2e),
                           QColor(0x30, 0x48, 0xc8)};
    const qreal barW = h * 0.09, barX = h * 0.2, barTop = h * 0.2, barH = h * 0.6;
    for (int i = 0; i < 7; ++i) {
        const qreal level = 1.0 - i * 0.09;
        p.fillRect(QRectF(barX + i * barW, barTop + barH * (1 - level), barW * 0.8, barH * level), bars[i]);
    }
    QFont f("Sans");
    f.setBold(true);
    f.setPixelSize(static_cast<int>(h * 0.36));
    f.setLetterSpacing(QFont::PercentageSpacing, 108);
    const QRectF text(barX + 7 * barW + h * 0.15, 0, w - (barX + 7 * barW + h * 0.3), h * 0.66);
    while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance("KALVORINE") > text.width()) {
        f.setPixelSize(f.pixelSize() - 1);
    }
    p.setFont(f);
    p.setPen(QColor(0xf9, 0xdd, 0xa2));
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, "KALVORINE");
    f.setBold(false);
    f.setPixelSize(static_cast<int>(h * 0.17));
    f.setLetterSpacing(QFont::PercentageSpacing, 160);
    p.setFont(f);
    p.setPen(QColor(0xc8, 0xcc, 0xd2));
    p.drawText(QRectF(text.left(), h * 0.64, text.width(), h * 0.26), Qt::AlignLeft | Qt::AlignTop, "DESIGN");
    return pix;
}

QPixmap DrawGpiConnector(QSize size) {
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    // Shell: a trapezoid, wider on the row of 19 pins.
    QPainterPath shell;
    const qreal inset = w * 0.04;
    shell.moveTo(w * 0.03, h * 0.15);
    shell.lineTo(w * 0.97, h * 0.15);
    shell.lineTo(w * 0.97 - inset, h * 0.85);
    shell.lineTo(w * 0.03 + inset, h * 0.85);
    shell.closeSubpath();
    p.setPen(QPen(QColor(0xb0, 0xb4, 0xba), 2));
    p.setBrush(QColor(0x2a, 0x2e, 0x34));
    p.drawPath(shell);
    QFont f("Sans");
    f.setPixelSize(static_cast<int>(h * 0.11));
    p.setFont(f);
    auto drawRow = [&](int first, int count, qreal y, qreal x0, qreal x1, bool labelAbove) {
        for (int i = 0; i < count; ++i) {
            const qreal x = x0 + (x1 - x0) * i / (count - 1);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xd8, 0xb0, 0x50));
            p.drawEllipse(QPointF(x, y), h * 0.05, h * 0.05);
            p.setPen(QColor(0xe0, 0xe0, 0xe0));
            const QRectF label(x - h * 0.12, labelAbove ? y - h * 0.2 : y + h * 0.07, h * 0.24, h * 0.12);
            p.drawText(label, Qt::AlignCenter, QString::number(first + i));
        }
    };
    drawRow(1, 19, h * 0.42, w * 0.08, w * 0.92, true);
    drawRow(20, 18, h * 0.62, w * 0.105, w * 0.895, false);
    return pix;
}

void ApplyVantrelLook() {
    if (!qApp) return;
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    QPalette pal;
    const QColor window(0x23, 0x26, 0x2b), panel(0x2e, 0x32, 0x38), text(0xe6, 0xe6, 0xe6);
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, QColor(0xf0, 0xf0, 0xf0));
    pal.setColor(QPalette::AlternateBase, QColor(0xdc, 0xdc, 0xdc));
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Button, panel);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Highlight, QColor(0xd0, 0x8a, 0x1e));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    pal.setColor(QPalette::ToolTipBase, QColor(0xf9, 0xdd, 0xa2));
    pal.setColor(QPalette::ToolTipText, Qt::black);
    pal.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Light, QColor(0x4a, 0x50, 0x58));
    pal.setColor(QPalette::Mid, QColor(0x3a, 0x3f, 0x46));
    pal.setColor(QPalette::Dark, QColor(0x18, 0x1a, 0x1e));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        pal.setColor(QPalette::Disabled, role, QColor(0x80, 0x84, 0x8a));
    }
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(0xc8, 0xc8, 0xc8));
    QApplication::setPalette(pal);
    // Menus and the drop-down lists of combo boxes draw their items' text in the Text colour on the
    // Window colour: there the text is light (disabled items a lighter grey than elsewhere, to stay
    // legible on the dark field); the highlighted item keeps black on the highlight.
    QPalette menus = pal;
    menus.setColor(QPalette::Text, text);
    menus.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9a, 0x9e, 0xa4));
    QApplication::setPalette(menus, "QMenu");
}

}  // namespace vantrel
