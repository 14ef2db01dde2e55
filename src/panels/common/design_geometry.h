// Design geometry: every control of the window is placed in units of the 720 x 526 design surface.
// The scaled layout (scaled_layout.h) multiplies these by its current scale factor, so the whole
// surface grows and shrinks uniformly with the window. Widgets without a design rectangle are left to
// their own layouts.
#pragma once

#include <QRectF>
#include <QWidget>

namespace vantrel {

// Records the design rectangle of `w` and places it at the current scale of its scaled layout.
void PlaceDesign(QWidget* w, float x, float y, float width, float height);
// The recorded design rectangle; an empty rectangle when none is recorded.
QRectF DesignRect(const QWidget* w);
// Moves a control in design units, keeping its size (rows restacked by a variant).
void MoveDesign(QWidget* w, float x, float y);
// The scale factor in force for `w` (that of its nearest scaled layout ancestor; 1 when none).
double DesignScale(const QWidget* w);
// Maps a design rectangle to pixels at scale f, rounding the edges so adjoining controls stay adjoined.
QRect ScaleRect(const QRectF& r, double f);

}  // namespace vantrel
