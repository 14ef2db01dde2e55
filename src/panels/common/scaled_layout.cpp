#include "panels/common/scaled_layout.h"

#include <QFont>
#include <cmath>

#include "panels/common/design_geometry.h"

namespace vantrel {

namespace {
const char* const kDesignRectProperty = "designRect";
}

QRect ScaleRect(const QRectF& r, double f) {
    const int x0 = static_cast<int>(std::lround(r.left() * f));
    const int y0 = static_cast<int>(std::lround(r.top() * f));
    const int x1 = static_cast<int>(std::lround((r.left() + r.width()) * f));
    const int y1 = static_cast<int>(std::lround((r.top() + r.height()) * f));
    return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

double DesignScale(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* layout = qobject_cast<const TScaledLayout*>(p)) return layout->Scale();
    }
    return 1.0;
}

void PlaceDesign(QWidget* w, float x, float y, float width, float height) {
    const QRectF r(x, y, width, height);
    w->setProperty(kDesignRectProperty, r);
    w->setGeometry(ScaleRect(r, DesignScale(w)));
}

QRectF DesignRect(const QWidget* w) {
    const QVariant v = w->property(kDesignRectProperty);
    return v.isValid() ? v.toRectF() : QRectF();
}

void MoveDesign(QWidget* w, float x, float y) {
    const QRectF r = DesignRect(w);
    PlaceDesign(w, x, y, static_cast<float>(r.width()), static_cast<float>(r.height()));
}

TScaledLayout::TScaledLayout(QWidget* parent, int designWidth, int designHeight, int basePixelSize)
    : QWidget(parent), design_w_(designWidth), design_h_(designHeight), base_pixel_size_(basePixelSize) {
    QFont f = font();
    f.setPixelSize(base_pixel_size_);
    setFont(f);
    resize(design_w_, design_h_);
}

void TScaledLayout::SetScale(double f) {
    if (!(f > 0)) return;
    scale_ = f;
    QFont font = this->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(base_pixel_size_ * f))));
    setFont(font);
    resize(static_cast<int>(std::lround(design_w_ * f)), static_cast<int>(std::lround(design_h_ * f)));
    Relayout();
}

void TScaledLayout::Relayout() {
    for (QObject* child : children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) PlaceTree(w);
    }
}

void TScaledLayout::PlaceTree(QWidget* w) {
    if (w->isWindow()) return;
    const QVariant v = w->property(kDesignRectProperty);
    if (v.isValid()) w->setGeometry(ScaleRect(v.toRectF(), scale_));
    for (QObject* child : w->children()) {
        if (auto* c = qobject_cast<QWidget*>(child)) PlaceTree(c);
    }
}

}  // namespace vantrel
