// Serial numbering in the factory configuration: the five digits of a new serial, their validation and
// counting, and the main window's commands that give units new serials ("Serial Current", "Re-Serial
// All", and the numbering of fresh bridge chips during a scan).
//
// A serial is the three-letter device code and five digits of the code's radix (10, 16 or 33), taken
// from kSerialAlphabet. Each command stores the new serial in the unit's MCU (when it has one) and in
// its bridge EEPROM, with the code's model name as the description, and cycles the unit's port so that
// it comes back under the new serial.
#pragma once

#include <QString>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "d2xx/ftd2xx.h"

namespace vantrel {

class TMainForm;
class TUSB;

// The digits of a serial: ten figures and the capitals without I, L and O.
inline constexpr std::string_view kSerialAlphabet = "0123456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr size_t kSerialDigits = 5;

// Exactly five characters, each among the first `radix` of the alphabet.
bool ValidSerialDigits(std::string_view digits, int radix);
// The digits plus one in the radix, least significant digit last; the highest serial is followed by
// "00000". `digits` must be valid.
std::string NextSerialDigits(std::string_view digits, int radix);

class TSerialNumbering {
  public:
    explicit TSerialNumbering(TMainForm& form) : form_(form) {}
    TSerialNumbering(const TSerialNumbering&) = delete;
    TSerialNumbering& operator=(const TSerialNumbering&) = delete;

    // The code list's selection changed: model name and radix of the selected code.
    void NewDeviceSerialComboBoxChange();
    // The selected code's radix into the check box's tag (and its check mark), the name left alone: the
    // window's start-up selection.
    void TakeRadixOfSelectedCode();
    // The digits changed: the model name while they are valid, else "INVALID!".
    void NewDeviceSerialEditChange();
    // "Serial Current": the selected unit gets code + digits; the digits advance. The unit's MCU and
    // EEPROM are written as an operation off the window's thread.
    void SerialCurrentButtonClick();
    // "Re-Serial All": every listed unit, numbered consecutively, with the progress bar; the units are
    // written as an operation off the window's thread.
    void ReSerialAllButtonClick();

    // Installs the scan's hook for fresh bridge chips on `usb` (used when the worker scans with its
    // test features on). The hook runs on the worker thread and hands each chip to the window's thread,
    // waiting until it is numbered there.
    void InstallFactoryNumbering(TUSB& usb);
    // Numbers one fresh chip (user-interface thread).
    void NumberFreshChip(const FT_DEVICE_LIST_INFO_NODE& node);

    // The question before "Re-Serial All": how many units get which serials, and that their custom
    // names are cleared.
    static QString ReSerialAllQuestion(uint32_t units, const std::string& code, const std::string& digits,
                                       int radix);

  private:
    // The selected code's row, code, model name and radix, and the digits; false (and "INVALID!" in the
    // name edit) when the digits are not valid.
    struct Identity {
        std::string code;
        std::string model_name;
        int radix = 10;
        std::string digits;
    };
    bool TakeIdentity(Identity& id) const;
    // The new serial (8 characters and a zero) and the description (20 characters, zero-filled).
    struct Texts {
        char serial[9] = {};
        char description[21] = {};
    };
    static Texts TextsOf(const Identity& id);
    void SetDigits(const std::string& digits);
    // Why a fresh chip met by a scan is not numbered (a serial adapter, invalid digits, a chip of another
    // kind than the new serial's code needs), or an empty text when it may be.
    static QString FreshChipRefusal(const FT_DEVICE_LIST_INFO_NODE& node, const Identity* id);
    // The chips refused this run (their serials): each is reported once.
    std::set<std::string> refused_chips_;

    TMainForm& form_;
};

}  // namespace vantrel
