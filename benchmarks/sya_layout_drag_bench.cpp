// One step of a window drag on the layout editor's preview, offscreen: a 16-window layout (layout 1 of
// mode 3, read from a VGRD-16W's flash on the in-process bench), window 16 selected and held; each
// iteration is one mouse move delivered to the preview (snapping on: the drag box against the other
// 15 windows, the numbers committed through the Windows row's bars and the window fit, the rows and
// overlaps refreshed) followed by the preview's repaint into an image. The pointer alternates between
// two points so that every step changes the layout. Reported: processor time per step; one frame at
// 60 Hz leaves 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "emulator/parts/board.h"
#include "link/clock.h"
#include "link/link_status.h"
#include "link/tusb.h"
#include "session/unit_session.h"
#include "panels/common/dialog_service.h"
#include "panels/common/panel_host.h"
#include "panels/multiviewer/sya_layout_editor.h"
#include "panels/multiviewer/sya_layout_rom.h"
#include "panels/multiviewer/sya_preview_drag.h"

namespace vantrel {
namespace {

class Host : public PanelHost {
  public:
    DialogService& Dialogs() override { return dialogs; }
    void ShowStatus(const QString&) override {}
    ScriptedDialogService dialogs;
};

void Move(QWidget* preview, QPointF at, Qt::MouseButtons buttons, QEvent::Type type = QEvent::MouseMove,
          Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent e(type, at, preview->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(preview, &e);
}

void BM_DragStep16Windows(benchmark::State& state) {
    VirtualClock clock;
    emu::Bench bench(clock);
    emu::Device& device = bench.AddDevice({.serial = "HNA30021"});
    emu::BoardParts parts = emu::AttachBoardParts(device);
    RecordingStatus status;
    UnitSession session(clock);
    TUSB usb(status, clock, session, emu::InProcessLibrary(bench));
    ScanResult scan;
    usb.USB_Find_Devices(false, scan);
    session.DevInfo = scan.units;
    session.NumDevices = scan.count;
    session.Flags.Pause_Ack = true;
    if (!SYA_ProgramAllLayouts(usb, 0, false, 16, true, 2, false, false, false)) {
        state.SkipWithError("the factory layouts were not written");
        return;
    }
    Host host;
    TSYA_LayoutEditor::Host h;
    h.selected_device = [] { return 0u; };
    h.mode = [] { return 3u; };
    h.windows = [] { return 16u; };
    h.layout = [] { return 0u; };
    h.model = [] { return TSYA_LayoutEditor::Model{16, false, false, false, false}; };
    h.dev_loading = [] { return false; };
    h.tab_enabled = [] { return true; };
    h.panel_enable = [](bool) {};
    h.select = [](uint32_t, uint32_t, uint32_t) {};
    QWidget page;
    page.resize(720, 420);
    auto* editor = new TSYA_LayoutEditor(&page, {session, usb}, host, h, QRectF(0, 0, 700, 360));
    editor->Layouts_Change();
    if (!editor->LastRead().Is(3, 16, 0) || editor->PreviewElements().empty()) {
        state.SkipWithError("the layout was not read");
        return;
    }
    QWidget* preview = editor->Layouts_LayoutRectangle;
    const SYA_LAYOUT_TYPE& r = editor->SYA_layout[15];
    const double sx = preview->width() / 1920.0, sy = preview->height() / 1080.0;
    const QPointF grab((r.q_x + r.q_w / 2.0) * sx, (r.q_y + r.q_h / 2.0) * sy);
    Move(preview, grab, Qt::LeftButton, QEvent::MouseButtonPress, Qt::LeftButton);
    if (!editor->PreviewDrag()->Dragging() || editor->SelectedWindow() != 15) {
        state.SkipWithError("window 16 was not grabbed");
        return;
    }
    QImage frame(preview->size(), QImage::Format_ARGB32_Premultiplied);
    const QPointF points[2] = {grab + QPointF(-9, -5), grab + QPointF(-23, -11)};
    int turn = 0;
    const uint32_t x0 = r.q_x;
    int64_t moved = 0;
    for (auto _ : state) {
        Move(preview, points[turn], Qt::LeftButton);
        turn ^= 1;
        preview->render(&frame);
        moved += editor->SYA_layout[15].q_x != x0;
        benchmark::DoNotOptimize(frame.bits());
    }
    Move(preview, points[turn], Qt::NoButton, QEvent::MouseButtonRelease, Qt::LeftButton);
    if (moved == 0) state.SkipWithError("the drag never moved the window");
    state.counters["undo_entries"] = editor->CanUndo() ? 1 : 0;
}
BENCHMARK(BM_DragStep16Windows)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
