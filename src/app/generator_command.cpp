#include "app/generator_command.h"

#include "app/main_form.h"
#include "firmware/container_generator.h"
#include "session/link_hold.h"

namespace vantrel {

namespace {

// The generator's progress through the link's status operations.
class LinkProgress : public GeneratorProgress {
  public:
    explicit LinkProgress(TUSB& usb) : usb_(usb) {}
    void StatusBarInit(float min, float max, bool update) override { usb_.StatusBarInit(min, max, update); }
    void StatusBarInc(float step, bool update) override { usb_.StatusBarInc(step, update); }
    void StatusBarOff(bool update) override { usb_.StatusBarOff(update); }
    void StatusMessage(const std::string& text, bool update) override { usb_.StatusMessage(text, update); }

  private:
    TUSB& usb_;
};

}  // namespace

void MM_GenerateIncDatClick(TMainForm& form) {
    if (!form.usb || form.session->Busy().UnitHeld()) return;  // a command or a hold has the unit
    const FactoryConfig& factory = form.Factory();
    if (!factory.generator) {
        form.Error("GENERATE INC+DAT NEEDS A FACTORY SETTINGS FILE: START THE PROGRAM WITH --factory=FILE!");
        return;
    }
    LinkHold hold(*form.session);
    LinkProgress progress(*form.usb);
    CREATE_QDX_DAT(*factory.generator, progress, form);
}

}  // namespace vantrel
