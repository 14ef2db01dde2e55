// Direct editing of a layout on the editor's preview: a click selects the window under the pointer, a
// drag moves it, its corner and edge handles resize it, the arrow keys move it by one step of its bars
// (Shift: ten), and a context menu copies another window's size or aligns an edge with it. Every change
// is handed to the editor as the window's X, Y, Width and Height typed into its Windows row, so it goes
// through the same ranges and fits, and stores the same record, as typing those numbers.
//
// While dragging, edges snap to the raster's edges, to the other windows' edges and to "Default Gap
// Size" pixels beside them; a moved window dropped onto another is put beside it at the gap. Alt held
// turns snapping off. The window's numbers are shown beside the pointer until the button is released.
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <span>

#include "panels/multiviewer/sya_layout.h"

class QMenu;
class QWidget;

namespace vantrel {

class TSYA_LayoutEditor;

// What a press grabs of a window: edges (resize) or the whole box (move).
enum SyaGrab : uint8_t {
    kGrabNone = 0,
    kGrabLeft = 1,
    kGrabRight = 2,
    kGrabTop = 4,
    kGrabBottom = 8,
    kGrabMove = 16
};

// One drag step without widgets: the box of window `k` grabbed as `grab` at `start`, the pointer moved
// by (dx, dy) raster pixels, in the raster W x H among the first `windows` records. With `snap`, edges
// within `reach` raster pixels of a raster edge, another window's edge, or `gap` beside one are pulled
// onto it, and a moved box that lands on another window (window 1 excepted) is put beside it at the
// gap where that overlaps nothing else. Sizes stay at least 32 and the box inside the raster.
SyaBox SYA_DragBox(std::span<const SYA_LAYOUT_TYPE> records, uint32_t windows, int k, SyaBox start,
                   uint8_t grab, int64_t dx, int64_t dy, int64_t W, int64_t H, bool snap, int64_t gap,
                   int64_t reach);

class TSYA_PreviewDrag : public QObject {
  public:
    TSYA_PreviewDrag(TSYA_LayoutEditor& editor, QWidget* preview);

    // The topmost window under a point of the preview (widget pixels); -1 for none.
    int WindowAt(QPointF p) const;
    // The handle of the selected window under a point (kGrabNone when none).
    uint8_t HandleAt(QPointF p) const;
    bool Dragging() const { return grab_ != kGrabNone; }
    // The numbers shown beside the pointer while dragging: "X 960  Y 540  960 x 540".
    QString PointerText() const;
    // The context menu of window `k` (owned by `parent`): "Same size as …", "Align left edges with …",
    // "Align top edges with …", each with the other windows.
    QMenu* MenuFor(int k, QWidget* parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Press(QPointF p);
    void Move(QPointF p, bool snap);
    void Release();
    bool Key(int key, bool shift);
    void PaintOverlay();
    SyaBox BoxOf(int k) const;
    double ScaleX() const;  // raster pixels per preview pixel
    double ScaleY() const;

    TSYA_LayoutEditor& editor_;
    QWidget* preview_;
    uint8_t grab_ = kGrabNone;
    int window_ = -1;
    SyaBox start_box_;
    QPointF start_, pointer_;
};

}  // namespace vantrel
