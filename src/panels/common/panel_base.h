// The contract every family panel fulfils, and what the three families share: the panel frame (tab
// control, Status tab with the custom name and the firmware version), switching off and on, the
// custom-name edit, the firmware check, the guarded write procedure and the register field table.
//
// A family panel derives from TPanelBase and states, as data, its tabs and rows (TabDef / RowDef, built
// by BuildTabs), its plain controls as RegisterField rows (DeclareFields), and per poll the variant of
// the unit it is handed (PanelVariant: key, bits, expected firmware). Its UpdateControls hands that to
// RefreshPanel, the one refresh flow; the family fills in only the hooks where it differs: arranging a
// new variant, the status texts, controls that need something before their refresh, and controls
// outside the table. Everything runs on the user-interface thread.
#pragma once

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QSpinBox>
#include <QTabWidget>
#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "firmware/catalogue.h"
#include "session/link_hold.h"
#include "session/register_writer.h"
#include "panels/common/combo_track_bar.h"
#include "panels/common/cutils.h"
#include "panels/common/panel_host.h"
#include "panels/common/panel_layout.h"
#include "panels/common/panel_units.h"
#include "panels/common/register_field.h"
#include "panels/common/variant.h"

namespace vantrel {

// Colours of the firmware text (alpha, red, green, blue).
constexpr uint32_t kFirmwareOkColour = 0xFF000000;
constexpr uint32_t kFirmwareUpdateColour = 0xFFFF0000;

struct FirmwareCheckResult {
    QString text;     // "1.7", "1.6, UPDATE REQUIRED!" or "UNKNOWN, UPDATE REQUIRED!"
    bool match;       // the block carries the signature and exactly the expected version
    uint32_t colour;  // kFirmwareOkColour when matching, else kFirmwareUpdateColour
};

// The firmware check on a register block: signature "G" "W" in bytes 0-1, major version in bytes 2-3
// and minor in bytes 4-5 (most significant first), compared with the record `expected` (nullptr when
// the variant names no record: always an update).
FirmwareCheckResult CheckFirmwareBlock(const uint8_t* block, const FIRMWARE_TYPE* expected);

// When a panel takes a new variant key as its own, and so when it arranges its controls again.
enum class VariantTaking {
    // On the first poll whose firmware matches: the controls are arranged when the key differs from
    // the one last arranged (converter panels).
    OnMatch,
    // At once, before the firmware check: the controls are arranged whenever the tab control comes
    // back disabled (multiviewer panel).
    AtOnce,
};

// Row geometry of the panels' tabs, in design units.
struct RowGeometry {
    static constexpr float kFirstY = 8;
    static constexpr float kPitch = 26;
    static constexpr float kHeight = 22;
    static constexpr float kLabelX = 5;
    static constexpr float kLabelW = 235;
    static constexpr float kControlX = 245;
    static float Y(int row) { return kFirstY + row * kPitch; }
};

class TPanelBase : public QObject {
    Q_OBJECT
  public:
    // Builds MainTabControl on AOwner at (5, 95), 710 x 428, disabled and hidden (inside Frame), and
    // the Status tab with "Custom Name" and "Firmware Version" as its rows 0 and 1 (labels
    // `Status_Labels[0]` and `[1]`). `family` names the panel object and its Frame ("TZNA_Panel").
    TPanelBase(QWidget* AOwner, PanelUnits units, QComboBox* ADevicesComboBox, PanelHost& host,
               const QString& family, VariantTaking taking = VariantTaking::OnMatch);
    ~TPanelBase() override;

    // Hides the panel: tab control hidden, first tab selected, disabled; firmware and input-status
    // edits emptied; using_ flags cleared; dev_init set; dev_loading cleared.
    virtual void Panel_Off();
    // Lays the controls out for the current variant (rows and tabs of the layout shown or hidden, then
    // ArrangeVariant), only while dev_init is set; always ends with dev_init and dev_loading clear.
    virtual void Panel_On(uint32_t index);

    // Variant bits of the unit last handed to the panel.
    uint32_t VariantBits() const { return variant_bits_; }

    // The custom-name edit (the same in every panel).
    void Status_CustomNameEditEnter();
    void Status_CustomNameEditKeyUp(int key);
    void Status_CustomNameEditExit();

    // The device a write goes to: the selected item of the device list, 0 when that is 0 or less.
    uint32_t SelectedDevice() const;

    // --- fields of the contract ---
    UnitSession& session;
    UnitIo& io;
    // The register mirror of the unit shown, read-only: the panel writes through `registers`.
    const RegisterBlock& mirror;
    RegisterWriter registers;
    QComboBox* DevicesComboBox;
    PanelHost& host;
    bool dev_init = true;
    bool dev_loading = false;
    bool using_Status_CustomNameEdit = false;
    // The panel's surface on AOwner (named after the family, at (5, 95), 710 x 428) holding
    // MainTabControl; shown and hidden together with it by ShowFrame and Panel_Off.
    QWidget* Frame = nullptr;
    QTabWidget* MainTabControl = nullptr;
    QWidget* Status_TabItem = nullptr;
    QLineEdit* Status_CustomNameEdit = nullptr;
    QLineEdit* Status_FirmwareVersionEdit = nullptr;

    // --- the field table, for the family and for tests ---
    struct BoundField {
        RegisterField row;
        QComboBox* combo = nullptr;
        QCheckBox* check = nullptr;
        TComboTrackBar* bar = nullptr;
        QSpinBox* spin = nullptr;
        TRadioButtonArray radios;
        QWidget* Widget() const;
    };
    const std::vector<BoundField>& Fields() const { return fields_; }
    // Row of the control named `control`; throws std::out_of_range when none.
    size_t FieldRow(const QString& control) const;
    // The control's value as the table reads it (item index, radio index, 0/1, bar or spin value).
    double ControlValue(size_t row) const;

    // Colour last given to the firmware edit.
    uint32_t FirmwareColour() const { return firmware_colour_; }

  protected:
    // Key of a panel that has taken no variant yet (every byte 255).
    static constexpr uint32_t kNoVariant = 0xFFFFFFFF;

    // --- the refresh flow ---
    // UpdateControls of every family: switches the panel off on a new variant key, takes the variant
    // bits, shows the frame and the custom name, checks the firmware (a mismatch disables the panel and
    // returns false), arranges the controls when the variant is new (see VariantTaking), and unless the
    // panel is already refreshing itself sets the status texts, the field rows, the text fields and the
    // family's other controls from the mirror and enables the tab control. True on a firmware match.
    bool RefreshPanel(uint32_t index, const PanelVariant& variant);

    // --- hooks of a family ---
    // The variant bits (and, when taken at once, the key) are the new unit's: derive what follows
    // from them. Runs on every poll before the firmware check.
    virtual void TakeVariant() {}
    // Panel_On's part for this family: captions, places and order of the variant-dependent controls
    // (the layout's rows and tabs are already shown or hidden).
    virtual void ArrangeVariant(uint32_t index) {}
    // The input-status texts from the mirror.
    virtual void RefreshStatus() {}
    // Called before field row `row` is set from the mirror (limits that depend on other fields).
    virtual void BeforeFieldRefresh(size_t row) {}
    // Controls outside the field and text tables, from the mirror.
    virtual void RefreshNamed() {}
    // Empties the family's input-status edits (Panel_Off and the firmware failure path).
    virtual void ClearStatusEdits() {}
    // Clears using_Status_CustomNameEdit and every text field's using flag; families add their own.
    virtual void ClearUsingFlags();

    // --- the layout ---
    // One built row: its caption label and its control(s), left to right.
    struct BuiltRow {
        QLabel* label = nullptr;
        std::vector<QWidget*> controls;
    };
    // Builds the tabs and their rows in order. A tab whose page exists (the Status tab) and a row whose
    // control exists (the custom name, the firmware version) are taken as built.
    void BuildTabs(std::span<const TabDef> tabs);
    const BuiltRow& Built(int tab, int row) const { return built_.at(tab).at(row); }
    template <size_t N>
    void CollectLabels(int tab, std::array<QLabel*, N>& labels) const {
        for (size_t r = 0; r < N && r < built_.at(tab).size(); ++r) labels[r] = built_[tab][r].label;
    }
    // Whether row `row` of tab `tab` is shown for the current variant.
    bool RowShown(int tab, int row) const;
    // Moves the shown rows of `rows` (in that order) to consecutive row places from `first_slot`.
    void StackShownRows(int tab, std::span<const int> rows, int first_slot);
    // Chains the keyboard tab order through the controls of the shown rows of `rows`, in that order.
    void ChainTabOrder(int tab, std::span<const int> rows);

    // A new tab page named `name` with the given caption, appended to MainTabControl.
    QWidget* NewTab(const QString& name, const QString& caption);
    // A row caption: right-aligned label `labelName` at row `row` of `tab`, buddy of `control`.
    QLabel* NewRowLabel(QWidget* tab, const QString& labelName, const QString& caption, int row,
                        QWidget* control, float x = RowGeometry::kLabelX, float w = RowGeometry::kLabelW);

    // --- the write procedure ---
    // Does nothing while dev_loading is set or the session's busy state holds the unit; otherwise holds
    // the link with the unit marked (LinkHold), runs body(device) when a device is listed, and gives the
    // link back whatever happens. A driver error raised inside is shown as an error box. Returns false
    // when a guard stopped it.
    template <class Body>
    bool WriteProcedure(Body&& body);
    // The link hold alone (for reads the panel makes while it arranges itself, when dev_loading is
    // set): nothing while the session's busy state holds the unit; otherwise LinkHold, body(device) when
    // a device is listed, the link given back whatever happens. False when the unit was held elsewhere.
    template <class Body>
    bool HoldLink(Body&& body);
    // Writes `count` bytes at `address` when they differ from the mirror on the bits of `compare`
    // (one mask per byte; nullptr = all bits), or always; stores them into the mirror. True when written.
    bool WriteBytes(uint32_t index, uint32_t address, const uint8_t* bytes, uint32_t count, bool always,
                    const uint8_t* compare = nullptr);

    // --- the register field table ---
    // Binds rows to their controls (found by objectName below MainTabControl) and, unless a row says
    // otherwise, connects the control's change to FieldChange. A bar or spin box gets the step of its
    // encoding and the unit of its caption for its tooltip and track bar, and a typed value it had to
    // adjust is told in the host's status bar. Throws std::logic_error for a row whose control does not
    // exist.
    void DeclareFields(std::span<const RegisterField> rows);
    // Sets every row that applies to the current variant from the mirror, in table order.
    void RefreshFields();
    void RefreshField(size_t row);
    // The write procedure for row `row` with its control's current value. A row that does not apply to
    // the variant held (another encoding of the same control) and a list showing no item write nothing.
    void FieldChange(size_t row);
    // The same inside an already running write procedure (named handlers that do more around it).
    void WriteField(uint32_t index, size_t row, double value);

    // --- free-text edits stored as 8-bit text in the register block ---
    // The edit writes its text (`length` bytes, zero-padded) at `address` on Enter and when it loses
    // the focus, and is not refreshed while the user edits it.
    void DeclareTextField(QLineEdit* edit, uint32_t address, uint32_t length, uint32_t when_any = 0,
                          uint32_t when_none = 0);
    bool TextFieldInUse(const QLineEdit* edit) const;
    void RefreshTextFields();
    void TextFieldKeyUp(QLineEdit* edit, int key);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // --- steps of RefreshPanel ---
    // Shows MainTabControl when hidden.
    void ShowFrame();
    // Custom name of DevInfo[index] into the edit, unless the user is editing it or it is the same.
    void RefreshCustomName(uint32_t index);
    // Runs the firmware check on the mirror and shows its text in its colour; true on a match.
    bool CheckFirmware(const FIRMWARE_TYPE* expected);
    // The failure path: first tab, tab control disabled, status edits emptied, using_ flags cleared,
    // dev_init set, dev_loading cleared.
    void FirmwareMismatch();
    // After a refresh: when the tab control is disabled, select the first tab and enable it.
    void EnableAfterRefresh();
    // Shows or hides every built tab and row for the current variant.
    void ShowRowsForVariant();

    struct TextField {
        QLineEdit* edit;
        uint32_t address;
        uint32_t length;
        uint32_t when_any;
        uint32_t when_none;
        bool in_use = false;
    };
    void ReportError(const std::exception& e);
    void SetFieldControl(BoundField& f, double value);
    void ConnectField(size_t row);
    // Step, unit and adjustment note of a bar or spin box row; `captions` maps controls to their labels.
    void DescribeRange(BoundField& f, const QHash<const QWidget*, QString>& captions);

    std::vector<BoundField> fields_;
    std::vector<TextField> text_fields_;
    uint32_t firmware_colour_ = kFirmwareOkColour;
    std::span<const TabDef> tabs_;
    std::vector<std::vector<BuiltRow>> built_;
    VariantTaking taking_;

  protected:
    // The variant the panel holds; the family's named flags and numbers are views of these.
    uint32_t variant_bits_ = 0;
    uint32_t variant_key_ = kNoVariant;
};

template <class Body>
bool TPanelBase::WriteProcedure(Body&& body) {
    if (dev_loading) return false;
    return HoldLink(std::forward<Body>(body));
}

template <class Body>
bool TPanelBase::HoldLink(Body&& body) {
    if (session.Busy().UnitHeld()) return false;
    try {
        const LinkHold hold(session);
        if (session.NumDevices != 0) body(SelectedDevice());
    } catch (const std::exception& e) {
        ReportError(e);  // the link is given back by now
    }
    return true;
}

}  // namespace vantrel
