// What a family panel needs from the window that holds it, beyond the link and the device list: the
// dialog service for its message boxes and the program-wide busy flag (a long operation holds the user
// interface). The main window implements it; tests use a small fixture.
#pragma once

#include <QString>

#include "firmware/messages.h"
#include "panels/common/dialog_service.h"

namespace vantrel {

class PanelHost {
  public:
    virtual ~PanelHost() = default;
    virtual DialogService& Dialogs() = 0;
    virtual bool AppBusy() const = 0;
    virtual void SetAppBusy(bool busy) = 0;
    // A one-line note in the window's status bar (a typed value the panel had to adjust).
    virtual void ShowStatus(const QString& text) = 0;
    // Where the firmware and ROM readers send their error messages: by default the host's error box.
    virtual MessageSink& Messages() { return dialog_messages_; }

  private:
    class DialogMessages : public MessageSink {
      public:
        explicit DialogMessages(PanelHost& host) : host_(host) {}
        void Error(const std::string& text) override { host_.Dialogs().Error(QString::fromStdString(text)); }

      private:
        PanelHost& host_;
    };
    DialogMessages dialog_messages_{*this};
};

}  // namespace vantrel
