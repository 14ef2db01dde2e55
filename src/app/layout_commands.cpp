#include "app/layout_commands.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "firmware/device_table.h"
#include "panels/multiviewer/sya_items.h"
#include "panels/multiviewer/sya_layout_file.h"
#include "panels/multiviewer/sya_layout_flash.h"
#include "panels/multiviewer/sya_layout_rom.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel {

namespace {

constexpr const char* kFilter = "MultiViewer Layout (*.mvl)|*.mvl";
// A layout file of a 16-window unit is about 2 MiB; anything far larger is not one.
constexpr qint64 kMaxFileSize = 64ll << 20;

enum class Direction { Load, Save };

QString SerialOf(const UnitSession& session, uint32_t index) {
    const char* serial = session.DevInfo[index].Serial;
    return QString::fromLatin1(serial, int(strnlen(serial, 9)));
}

// The common start and finish of both commands around `work(index, unit, path)`.
template <typename Work>
void RunLayoutCommand(LayoutCommandHost& h, Direction direction, Work&& work) {
    UnitSession& session = h.session;
    DialogService& dialogs = h.host.Dialogs();
    if (session.Busy().CommandRunning()) return;
    if ((h.dev_loading && h.dev_loading()) || session.NumDevices == 0) {
        dialogs.Error("NO DEVICES PRESENT!");
        return;
    }
    if (session.Busy().UnitHeld()) return;
    const uint32_t index = h.selected ? h.selected() : 0;
    if (index >= session.NumDevices) {
        dialogs.Error("NO DEVICES PRESENT!");
        return;
    }
    const std::optional<SyaUnitLayouts> unit = SyaUnitLayoutsOf(session.DevInfo[index].Serial);
    if (!unit) {
        dialogs.Error("THE SELECTED DEVICE HAS NO LAYOUTS!");
        return;
    }

    // The link held and the command running until `finish` (which the work may call early), or until the
    // scope is left however it is left.
    std::optional<LinkHold> hold(std::in_place, session);
    std::optional<BusyState::Scope> command(std::in_place, session.Busy(), Activity::Command, index);
    if (h.panel_enable) h.panel_enable(false);
    auto finish = [&] {
        if (!hold) return;
        if (h.panel_enable) h.panel_enable(true);
        command.reset();
        hold.reset();
    };
    try {
        FileDialogRequest request;
        request.title = direction == Direction::Load ? "Load Layout for Device" : "Save Layout for Device";
        request.defaultExt = "mvl";
        request.filter = kFilter;
        request.fileName = SerialOf(session, index);
        const std::optional<QString> path =
            direction == Direction::Load ? dialogs.OpenFile(request) : dialogs.SaveFile(request);
        if (path) work(index, *unit, *path, finish);
    } catch (const std::exception& e) {
        finish();
        dialogs.Error(QString::fromStdString(e.what()));
        return;
    }
    finish();
}

// The file through a temporary file renamed into place: a failure leaves any earlier file as it was.
QString WriteLayoutFile(const QString& path, const std::string& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return "COULD NOT CREATE FILE!";
    // Mark, header line, version line, then the layouts: each part reported as the command knows it.
    const size_t header_end = text.find("\r\n") + 2;
    const size_t version_end = text.find("\r\n", header_end) + 2;
    const struct {
        size_t from, to;
        const char* failure;
    } parts[] = {{0, header_end, "COULD NOT WRITE HEADER!"},
                 {header_end, version_end, "COULD NOT WRITE VERSION!"},
                 {version_end, text.size(), "COULD NOT WRITE DATA!"}};
    for (const auto& part : parts) {
        const qint64 n = qint64(part.to - part.from);
        if (file.write(text.data() + part.from, n) != n) {
            file.cancelWriting();
            return part.failure;
        }
    }
    if (!file.commit()) return "COULD NOT WRITE DATA!";
    return {};
}

}  // namespace

void SaveLayouts(LayoutCommandHost& h) {
    RunLayoutCommand(
        h, Direction::Save,
        [&](uint32_t index, const SyaUnitLayouts& unit, const QString& path, auto& finish) {
            std::vector<uint8_t> area;
            bool read = false;
            // The unit's flash is read off the window's thread; the window keeps painting and answering.
            h.host.RunOperation(
                [&] { read = SYA_ReadLayoutArea(h.usb, index, unit.num_windows, unit.juc, area, true); });
            finish();  // the link is free again before the file is written
            if (!read) {
                h.host.Dialogs().Error("COULD NOT READ THE LAYOUTS OF THE DEVICE!");
                return;
            }
            const QString failure = WriteLayoutFile(path, SYA_LayoutFileText(area, unit.num_windows));
            if (!failure.isEmpty())
                h.host.Dialogs().Error(failure);
            else
                h.host.ShowStatus(QString("Layouts of %1 saved to %2").arg(SerialOf(h.session, index), path));
        });
}

void OpenLayouts(LayoutCommandHost& h) {
    RunLayoutCommand(
        h, Direction::Load, [&](uint32_t index, const SyaUnitLayouts& unit, const QString& path, auto&) {
            DialogService& dialogs = h.host.Dialogs();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                dialogs.Error("COULD NOT OPEN FILE!");
                return;
            }
            if (file.size() > kMaxFileSize) {
                dialogs.Error("THE FILE IS TOO LARGE FOR A LAYOUT FILE!");
                return;
            }
            const QByteArray bytes = file.readAll();
            file.close();
            // The whole file is checked before the unit is touched.
            const SyaLayoutFileResult parsed =
                ParseLayoutFile(std::string_view(bytes.constData(), size_t(bytes.size())), unit.num_windows);
            if (!parsed.ok) {
                dialogs.Error(QString::fromStdString(parsed.error));
                return;
            }
            // A file saved from a unit with another window count (or naming counts this unit lacks):
            // its layouts for the counts both have replace this unit's, the others stay as they are;
            // the user decides first.
            const bool other_unit = parsed.windows_named > unit.num_windows ||
                                    (parsed.complete && parsed.windows_named != unit.num_windows);
            if (other_unit &&
                !dialogs.AskYesNo(LayoutFileWindowsQuestion(parsed.windows_named, unit.num_windows),
                                  DialogKind::Warning))
                return;
            const bool sd43 = h.sd43 ? h.sd43() : true;
            bool written = false;
            // The unit's flash is rewritten off the window's thread; the window keeps painting and
            // answering. The messages and the editor's new read follow on the window's thread.
            h.host.RunOperation([&] {
                written = SYA_UpdateLayoutArea(h.usb, index, unit.num_windows, unit.juc, unit.sector_4k,
                                               unit.sector_256k, [&](std::span<uint8_t> area) {
                                                   SYA_ApplyLayoutSections(parsed.sections, area,
                                                                           unit.num_windows, sd43);
                                                   return true;
                                               });
            });
            if (!written)
                dialogs.Error("PROGRAMMING OF FLASH FAILED!");
            else
                h.host.ShowStatus(QString("Layouts from %1 written to %2").arg(path, SerialOf(h.session, index)));
            if (h.reload_editor) h.reload_editor();
        });
}

namespace {

LayoutCommandHost LayoutCommandsOf(TMainForm& f) {
    TSYA_Panel* p = f.SYA_Panel;
    return {*f.session, *f.usb,
            f,
            [p] { return p->SelectedDevice(); },
            [p] { return p->dev_loading; },
            [p](bool enable) { p->MainTabControl->setEnabled(enable); },
            [p] { return p->LayoutEditor->DefaultSD43(); },
            [p] { p->LayoutEditor->LoadLayout(true); }};
}

}  // namespace

void MM_SYA_LoadLayoutsClick(TMainForm& form) {
    LayoutCommandHost h = LayoutCommandsOf(form);
    OpenLayouts(h);
}

void MM_SYA_SaveLayoutsClick(TMainForm& form) {
    LayoutCommandHost h = LayoutCommandsOf(form);
    SaveLayouts(h);
}

}  // namespace vantrel
