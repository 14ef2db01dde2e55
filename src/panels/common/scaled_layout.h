// A fixed design surface that scales uniformly: children carry their geometry in design units
// (design_geometry.h) and the surface re-places them, and scales the font they inherit, whenever its
// scale changes. Unlike a scene transform this keeps every control a real widget, so focus, pop-ups
// and the accessibility tree behave as in any other window.
#pragma once

#include <QWidget>

namespace vantrel {

class TScaledLayout : public QWidget {
    Q_OBJECT
  public:
    // A surface of design size width x height; the base font is given in pixels at scale 1.
    TScaledLayout(QWidget* parent, int designWidth, int designHeight, int basePixelSize = 12);

    int DesignWidth() const { return design_w_; }
    int DesignHeight() const { return design_h_; }
    double Scale() const { return scale_; }
    // Sets the scale (f > 0), resizes the surface to f x design size and re-places every child that
    // carries a design rectangle.
    void SetScale(double f);
    // Re-places the children at the current scale (after controls were added or moved).
    void Relayout();

  private:
    void PlaceTree(QWidget* w);

    int design_w_;
    int design_h_;
    int base_pixel_size_;
    double scale_ = 1.0;
};

}  // namespace vantrel
