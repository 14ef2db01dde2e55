// What a family panel needs from the window that holds it, beyond the link and the device list: the
// dialog service for its message boxes, the program-wide busy flag (a long operation holds the user
// interface) and the runner of long work off the window's thread. The main window implements it; tests
// use a small fixture.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "firmware/messages.h"
#include "panels/common/dialog_service.h"

namespace vantrel {

class PanelHost {
  public:
    virtual ~PanelHost() = default;
    virtual DialogService& Dialogs() = 0;
    // A one-line note in the window's status bar (a typed value the panel had to adjust).
    virtual void ShowStatus(const QString& text) = 0;
    // Where the firmware and ROM readers send their error messages: by default the host's error box.
    virtual MessageSink& Messages() { return dialog_messages_; }

    // --- long work off the window's thread ---
    // Runs a long command's unit work and returns when it has finished (an exception it throws is
    // thrown again here); called on the window's thread with the link already held. The main window
    // runs it on an operation thread while its own thread goes on handling events; by default it runs
    // at once on the calling thread.
    virtual void RunOperation(const std::function<void()>& work) { work(); }
    // Runs `work` on the window's thread and returns once it has run: what an operation does to the
    // controls, or to state the window reads at any time, goes through here. By default (and on the
    // window's own thread) it runs at once.
    virtual void RunOnWindowThread(const std::function<void()>& work) { work(); }
    // The same for a call with a result.
    template <class F>
    auto OnWindow(F&& f) {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            RunOnWindowThread([&] { f(); });
        } else {
            std::optional<R> result;
            RunOnWindowThread([&] { result.emplace(f()); });
            return std::move(*result);
        }
    }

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
