#include "panels/multiviewer/sya_preview_drag.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "panels/multiviewer/sya_layout_editor.h"

namespace vantrel {

namespace {

constexpr int64_t kMinSize = 32;  // a window's least width and height
constexpr double kHandle = 4;     // preview pixels either side of an edge that grab it
constexpr double kSnapReach = 6;  // preview pixels within which an edge snaps

// The nearest pull of an edge onto a target within reach.
struct Pull {
    int64_t distance = std::numeric_limits<int64_t>::max();
    int64_t delta = 0;
    void Consider(int64_t edge, int64_t target, int64_t reach) {
        const int64_t d = target - edge;
        if (std::abs(d) <= reach && std::abs(d) < distance) distance = std::abs(d), delta = d;
    }
};

// One axis of the snap: the leading edge `lo` and trailing edge `hi` (one past the last pixel) of the
// box, against extent E and the other windows' spans along the axis.
struct Span {
    int64_t lo, hi;
};
void ConsiderLeading(Pull& p, int64_t lo, std::span<const Span> others, int64_t gap, int64_t reach) {
    p.Consider(lo, 0, reach);
    p.Consider(lo, gap, reach);
    for (const Span& o : others) {
        p.Consider(lo, o.lo, reach);
        p.Consider(lo, o.hi, reach);
        p.Consider(lo, o.hi + gap, reach);
    }
}
void ConsiderTrailing(Pull& p, int64_t hi, int64_t E, std::span<const Span> others, int64_t gap,
                      int64_t reach) {
    p.Consider(hi, E, reach);
    p.Consider(hi, E - gap, reach);
    for (const Span& o : others) {
        p.Consider(hi, o.hi, reach);
        p.Consider(hi, o.lo, reach);
        p.Consider(hi, o.lo - gap, reach);
    }
}

// The box kept inside the raster, its sizes at least 32; a resized edge moves, the opposite one stays.
SyaBox Clamp(SyaBox b, const SyaBox& start, uint8_t grab, int64_t W, int64_t H) {
    if (grab & kGrabMove) {
        b.x = std::clamp<int64_t>(b.x, 0, std::max<int64_t>(0, W - b.w));
        b.y = std::clamp<int64_t>(b.y, 0, std::max<int64_t>(0, H - b.h));
        return b;
    }
    if (grab & kGrabLeft) {
        const int64_t right = start.x + start.w;
        b.x = std::clamp<int64_t>(b.x, 0, std::max<int64_t>(0, right - kMinSize));
        b.w = right - b.x;
    }
    if (grab & kGrabRight) b.w = std::clamp<int64_t>(b.w, kMinSize, std::max<int64_t>(kMinSize, W - b.x));
    if (grab & kGrabTop) {
        const int64_t bottom = start.y + start.h;
        b.y = std::clamp<int64_t>(b.y, 0, std::max<int64_t>(0, bottom - kMinSize));
        b.h = bottom - b.y;
    }
    if (grab & kGrabBottom) b.h = std::clamp<int64_t>(b.h, kMinSize, std::max<int64_t>(kMinSize, H - b.y));
    return b;
}

}  // namespace

SyaBox SYA_DragBox(std::span<const SYA_LAYOUT_TYPE> records, uint32_t windows, int k, SyaBox start,
                   uint8_t grab, int64_t dx, int64_t dy, int64_t W, int64_t H, bool snap, int64_t gap,
                   int64_t reach) {
    SyaBox b = start;
    if (grab & kGrabMove) b.x += dx, b.y += dy;
    if (grab & kGrabLeft) b.x += dx, b.w -= dx;
    if (grab & kGrabRight) b.w += dx;
    if (grab & kGrabTop) b.y += dy, b.h -= dy;
    if (grab & kGrabBottom) b.h += dy;
    b = Clamp(b, start, grab, W, H);
    if (!snap) return b;

    const size_t n = std::min<size_t>(windows, records.size());
    Span xs[kSyaMaxWindows], ys[kSyaMaxWindows];
    size_t others = 0;
    for (size_t j = 0; j < n && j < size_t(kSyaMaxWindows); ++j) {
        if (int(j) == k) continue;
        const SyaBox o = SYA_WindowBox(records[j]);
        xs[others] = {o.x, o.x + o.w};
        ys[others] = {o.y, o.y + o.h};
        ++others;
    }
    const std::span<const Span> ox(xs, others), oy(ys, others);
    Pull px, py;
    if (grab & (kGrabMove | kGrabLeft)) ConsiderLeading(px, b.x, ox, gap, reach);
    if (grab & (kGrabMove | kGrabRight)) ConsiderTrailing(px, b.x + b.w, W, ox, gap, reach);
    if (grab & (kGrabMove | kGrabTop)) ConsiderLeading(py, b.y, oy, gap, reach);
    if (grab & (kGrabMove | kGrabBottom)) ConsiderTrailing(py, b.y + b.h, H, oy, gap, reach);
    if (grab & kGrabMove) b.x += px.delta, b.y += py.delta;
    if (grab & kGrabLeft) b.x += px.delta, b.w -= px.delta;
    if (grab & kGrabRight) b.w += px.delta;
    if (grab & kGrabTop) b.y += py.delta, b.h -= py.delta;
    if (grab & kGrabBottom) b.h += py.delta;
    b = Clamp(b, start, grab, W, H);

    // Window 1 may lie under the others; any other window landing on one is put beside it at the gap.
    if (k < 1) return b;
    auto inside = [&](const SyaBox& c) { return c.x >= 0 && c.y >= 0 && c.x + c.w <= W && c.y + c.h <= H; };
    auto clear = [&](const SyaBox& c) {
        for (size_t j = 1; j < n; ++j)
            if (int(j) != k && SYA_BoxesOverlap(c, SYA_WindowBox(records[j]))) return false;
        return true;
    };
    for (size_t j = 1; j < n; ++j) {
        if (int(j) == k) continue;
        const SyaBox o = SYA_WindowBox(records[j]);
        if (!SYA_BoxesOverlap(b, o)) continue;
        if (grab & kGrabMove) {
            // Beside it at the gap on each side, kept inside the raster (at a raster edge the gap
            // gives way to the edge); the nearest place that overlaps nothing.
            const SyaBox candidates[] = {Clamp({o.x - gap - b.w, b.y, b.w, b.h}, start, grab, W, H),
                                         Clamp({o.x + o.w + gap, b.y, b.w, b.h}, start, grab, W, H),
                                         Clamp({b.x, o.y - gap - b.h, b.w, b.h}, start, grab, W, H),
                                         Clamp({b.x, o.y + o.h + gap, b.w, b.h}, start, grab, W, H)};
            const SyaBox* best = nullptr;
            int64_t best_shift = std::numeric_limits<int64_t>::max();
            for (const SyaBox& c : candidates) {
                const int64_t shift = std::abs(c.x - b.x) + std::abs(c.y - b.y);
                if (inside(c) && clear(c) && shift < best_shift) best = &c, best_shift = shift;
            }
            if (best) b = *best;
            break;
        }
        // A grabbed edge stops at the gap before a window that lay beyond it when the drag began.
        if ((grab & kGrabRight) && o.x >= start.x + start.w) b.w = std::max(kMinSize, o.x - gap - b.x);
        if ((grab & kGrabLeft) && o.x + o.w <= start.x) {
            const int64_t right = b.x + b.w;
            b.x = std::min(right - kMinSize, o.x + o.w + gap);
            b.w = right - b.x;
        }
        if ((grab & kGrabBottom) && o.y >= start.y + start.h) b.h = std::max(kMinSize, o.y - gap - b.y);
        if ((grab & kGrabTop) && o.y + o.h <= start.y) {
            const int64_t bottom = b.y + b.h;
            b.y = std::min(bottom - kMinSize, o.y + o.h + gap);
            b.h = bottom - b.y;
        }
    }
    return b;
}

TSYA_PreviewDrag::TSYA_PreviewDrag(TSYA_LayoutEditor& editor, QWidget* preview)
    : QObject(preview), editor_(editor), preview_(preview) {
    setObjectName("Layouts_PreviewDrag");
    preview_->setFocusPolicy(Qt::StrongFocus);
    preview_->setMouseTracking(true);
    preview_->setToolTip(
        "Click a window to select it, drag to move it, drag its edges or corners to resize it; arrow keys "
        "move it (Shift: by ten). Edges snap to the raster, the other windows and the gap; hold Alt to "
        "place freely. Right click: same size as, align with.");
    preview_->installEventFilter(this);
}

double TSYA_PreviewDrag::ScaleX() const {
    const SyaRaster R = SYA_Raster(editor_.host_.mode());
    return preview_->width() > 0 ? double(R.W) / preview_->width() : 0;
}
double TSYA_PreviewDrag::ScaleY() const {
    const SyaRaster R = SYA_Raster(editor_.host_.mode());
    return preview_->height() > 0 ? double(R.H) / preview_->height() : 0;
}

SyaBox TSYA_PreviewDrag::BoxOf(int k) const {
    return SYA_WindowBox(editor_.SYA_layout[size_t(k)]);
}

int TSYA_PreviewDrag::WindowAt(QPointF p) const {
    if (editor_.PreviewElements().empty()) return -1;  // nothing drawn: nothing to pick
    const double rx = p.x() * ScaleX(), ry = p.y() * ScaleY();
    const int n = int(std::min<uint32_t>(editor_.host_.windows(), kSyaMaxWindows));
    for (int k = n - 1; k >= 0; --k) {  // later windows are drawn over earlier ones
        const SyaBox b = BoxOf(k);
        if (rx >= double(b.x) && rx < double(b.x + b.w) && ry >= double(b.y) && ry < double(b.y + b.h))
            return k;
    }
    return -1;
}

uint8_t TSYA_PreviewDrag::HandleAt(QPointF p) const {
    const int k = editor_.SelectedWindow();
    if (k < 0 || ScaleX() <= 0 || ScaleY() <= 0) return kGrabNone;
    const SyaBox b = BoxOf(k);
    const double x0 = double(b.x) / ScaleX(), x1 = double(b.x + b.w) / ScaleX();
    const double y0 = double(b.y) / ScaleY(), y1 = double(b.y + b.h) / ScaleY();
    if (p.x() < x0 - kHandle || p.x() > x1 + kHandle || p.y() < y0 - kHandle || p.y() > y1 + kHandle)
        return kGrabNone;
    uint8_t grab = kGrabNone;
    if (std::abs(p.x() - x0) <= kHandle)
        grab |= kGrabLeft;
    else if (std::abs(p.x() - x1) <= kHandle)
        grab |= kGrabRight;
    if (std::abs(p.y() - y0) <= kHandle)
        grab |= kGrabTop;
    else if (std::abs(p.y() - y1) <= kHandle)
        grab |= kGrabBottom;
    return grab;
}

QString TSYA_PreviewDrag::PointerText() const {
    if (!Dragging() || window_ < 0) return {};
    const SyaBox b = BoxOf(window_);
    return QString("X %1  Y %2  %3 x %4").arg(b.x).arg(b.y).arg(b.w).arg(b.h);
}

void TSYA_PreviewDrag::Press(QPointF p) {
    const uint8_t handle = HandleAt(p);
    const int k = handle ? editor_.SelectedWindow() : WindowAt(p);
    editor_.SelectWindow(k);
    if (k < 0) return;
    grab_ = handle ? handle : uint8_t(kGrabMove);
    window_ = k;
    start_box_ = BoxOf(k);
    start_ = pointer_ = p;
    editor_.BeginGesture();
}

void TSYA_PreviewDrag::Move(QPointF p, bool snap) {
    pointer_ = p;
    const SyaRaster R = SYA_Raster(editor_.host_.mode());
    const int64_t dx = std::llround((p.x() - start_.x()) * ScaleX());
    const int64_t dy = std::llround((p.y() - start_.y()) * ScaleY());
    const int64_t reach = std::llround(kSnapReach * ScaleX());
    const SyaBox b =
        SYA_DragBox(editor_.SYA_layout, std::min<uint32_t>(editor_.host_.windows(), kSyaMaxWindows), window_,
                    start_box_, grab_, dx, dy, R.W, R.H, snap, editor_.DefaultGap(), reach);
    editor_.SetWindowBox(window_, uint32_t(b.x), uint32_t(b.y), uint32_t(b.w), uint32_t(b.h));
    preview_->update();
}

void TSYA_PreviewDrag::Release() {
    grab_ = kGrabNone;
    editor_.EndGesture();
    preview_->update();
}

bool TSYA_PreviewDrag::Key(int key, bool shift) {
    const int k = editor_.SelectedWindow();
    if (k < 0 || editor_.PreviewElements().empty()) return false;
    const double n = shift ? 10 : 1;
    const SyaBox b = BoxOf(k);
    int64_t x = b.x, y = b.y;
    switch (key) {
        case Qt::Key_Left:
            x -= std::llround(n * editor_.Layouts_Windows_X_ComboTrackBar[k]->Step());
            break;
        case Qt::Key_Right:
            x += std::llround(n * editor_.Layouts_Windows_X_ComboTrackBar[k]->Step());
            break;
        case Qt::Key_Up:
            y -= std::llround(n * editor_.Layouts_Windows_Y_ComboTrackBar[k]->Step());
            break;
        case Qt::Key_Down:
            y += std::llround(n * editor_.Layouts_Windows_Y_ComboTrackBar[k]->Step());
            break;
        default:
            return false;
    }
    editor_.SetWindowBox(k, uint32_t(std::max<int64_t>(0, x)), uint32_t(std::max<int64_t>(0, y)),
                         uint32_t(b.w), uint32_t(b.h));
    return true;
}

QMenu* TSYA_PreviewDrag::MenuFor(int k, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("Layouts_PreviewMenu");
    const int n = int(std::min<uint32_t>(editor_.host_.windows(), kSyaMaxWindows));
    struct Kind {
        const char* caption;
        const char* name;
        SyaBox (*apply)(const SyaBox& mine, const SyaBox& other);
    };
    static constexpr Kind kKinds[] = {
        {"Same size as …", "Layouts_SameSizeMenu",
         [](const SyaBox& m, const SyaBox& o) {
             return SyaBox{m.x, m.y, o.w, o.h};
         }},
        {"Align left edges with …", "Layouts_AlignLeftMenu",
         [](const SyaBox& m, const SyaBox& o) {
             return SyaBox{o.x, m.y, m.w, m.h};
         }},
        {"Align top edges with …", "Layouts_AlignTopMenu",
         [](const SyaBox& m, const SyaBox& o) {
             return SyaBox{m.x, o.y, m.w, m.h};
         }},
    };
    for (const Kind& kind : kKinds) {
        QMenu* sub = menu->addMenu(kind.caption);
        sub->setObjectName(kind.name);
        for (int j = 0; j < n; ++j) {
            if (j == k) continue;
            QAction* a = sub->addAction(QString("Window %1").arg(j + 1));
            connect(a, &QAction::triggered, this, [this, k, j, apply = kind.apply] {
                const SyaBox b = apply(BoxOf(k), BoxOf(j));
                editor_.BeginGesture();
                editor_.SetWindowBox(k, uint32_t(b.x), uint32_t(b.y), uint32_t(b.w), uint32_t(b.h));
                editor_.EndGesture();
            });
        }
    }
    return menu;
}

void TSYA_PreviewDrag::PaintOverlay() {
    const int k = editor_.SelectedWindow();
    if (k < 0 || ScaleX() <= 0 || ScaleY() <= 0 || editor_.PreviewElements().empty()) return;
    QPainter painter(preview_);
    const SyaBox b = BoxOf(k);
    const QRectF box(double(b.x) / ScaleX(), double(b.y) / ScaleY(), double(b.w) / ScaleX() - 1,
                     double(b.h) / ScaleY() - 1);
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (QPointF c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight(),
                      QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()),
                      QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y())})
        painter.drawRect(QRectF(c.x() - 2, c.y() - 2, 4, 4));
    const QString text = PointerText();
    if (text.isEmpty()) return;
    const QFontMetrics metrics = painter.fontMetrics();
    QRectF label(pointer_ + QPointF(12, 12),
                 QSizeF(metrics.horizontalAdvance(text) + 8, metrics.height() + 4));
    // Kept inside the preview: flipped to the pointer's other side near the right or bottom edge.
    if (label.right() > preview_->width()) label.moveRight(pointer_.x() - 4);
    if (label.bottom() > preview_->height()) label.moveBottom(pointer_.y() - 4);
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRect(label);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, text);
}

bool TSYA_PreviewDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != preview_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            preview_->setFocus(Qt::MouseFocusReason);
            Press(e->position());
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (Dragging() && (e->buttons() & Qt::LeftButton)) {
                Move(e->position(), !(e->modifiers() & Qt::AltModifier));
                return true;
            }
            static constexpr Qt::CursorShape kShapes[16] = {
                Qt::ArrowCursor,   Qt::SizeHorCursor,   Qt::SizeHorCursor,   Qt::ArrowCursor,
                Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::ArrowCursor,
                Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::ArrowCursor,
                Qt::ArrowCursor,   Qt::ArrowCursor,     Qt::ArrowCursor,     Qt::ArrowCursor};
            const uint8_t handle = HandleAt(e->position());
            preview_->setCursor(handle                         ? kShapes[handle & 15]
                                : WindowAt(e->position()) >= 0 ? Qt::SizeAllCursor
                                                               : Qt::ArrowCursor);
            return false;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && Dragging()) {
                Release();
                return true;
            }
            return false;
        case QEvent::ShortcutOverride: {
            // The preview keeps its arrow keys; Ctrl+Z reaches it as a key press too.
            auto* e = static_cast<QKeyEvent*>(event);
            if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up ||
                e->key() == Qt::Key_Down || (e->key() == Qt::Key_Z && (e->modifiers() & Qt::ControlModifier)))
                e->accept();
            return false;
        }
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(event);
            if (e->key() == Qt::Key_Z && (e->modifiers() & Qt::ControlModifier)) {
                (e->modifiers() & Qt::ShiftModifier) ? editor_.Redo() : editor_.Undo();
                return true;
            }
            return Key(e->key(), e->modifiers() & Qt::ShiftModifier);
        }
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(event);
            const int k = WindowAt(e->pos());
            if (k < 0) return false;
            editor_.SelectWindow(k);
            QMenu* menu = MenuFor(k, preview_);
            menu->exec(e->globalPos());
            delete menu;
            return true;
        }
        case QEvent::Paint: {
            static_cast<QObject*>(preview_)->event(event);  // the preview's own drawing first
            PaintOverlay();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace vantrel
