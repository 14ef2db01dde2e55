// The progress bar and status line of the window the link reports to, as the long operations drive
// them: a step with `update` is a checkpoint (LinkStatus::Checkpoint).
#pragma once

#include <string>

#include "link/link_status.h"

namespace vantrel {

class StatusProgress {
  public:
    explicit StatusProgress(LinkStatus& status) : status_(status) {}

    void Init(float min, float max, bool update) {
        status_.SetProgressRange(min, max);
        status_.SetProgressValue(0);
        status_.SetProgressVisible(true);
        if (update) status_.Checkpoint();
    }
    void Inc(float step, bool update) {
        status_.SetProgressValue(status_.ProgressValue() + step);
        if (update) status_.Checkpoint();
    }
    void Val(float value, bool update) {
        status_.SetProgressValue(value);
        if (update) status_.Checkpoint();
    }
    void Off(bool update) {
        status_.SetProgressVisible(false);
        status_.SetProgressValue(0);
        if (update) status_.Checkpoint();
    }
    // Clears the status line and hides the bar.
    void Clear() {
        status_.SetStatusText("");
        status_.SetProgressVisible(false);
        status_.SetProgressValue(0);
        status_.Checkpoint();
    }
    void Message(const std::string& s, bool update) {
        if (status_.StatusText() != s) status_.SetStatusText(s);
        if (update) status_.Checkpoint();
    }
    LinkStatus& status() { return status_; }

  private:
    LinkStatus& status_;
};

}  // namespace vantrel
