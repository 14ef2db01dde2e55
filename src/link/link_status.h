// What the link needs from the window it reports to: a status text, a progress bar, and a checkpoint
// at which a long operation lets the user interface catch up with what it was told. The link never runs
// the user interface's events itself: long operations run on a thread of their own, and the window's
// thread keeps its event loop. The main window
// implements it (from its own thread and from a command's operation thread alike); tests use
// RecordingStatus.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

class LinkStatus {
public:
    virtual ~LinkStatus() = default;
    virtual void SetProgressRange(float min, float max) = 0;
    virtual void SetProgressValue(float value) = 0;
    virtual float ProgressValue() const = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    virtual std::string StatusText() const = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // A checkpoint of a long operation. An operation running off the window's thread may wait here until
    // the window has shown what it was told (a new status text is never skipped); on the window's own
    // thread, and without a window, it returns at once.
    virtual void Checkpoint() = 0;
    // A modal error box with an OK button for the link's own failure messages. Without a window to show
    // it in, the text goes to the status line.
    virtual void ErrorMessage(const std::string& text) { SetStatusText(text); }
};

// Keeps the values and a history of status texts; for tests and for running without a window.
class RecordingStatus : public LinkStatus {
public:
    void SetProgressRange(float mn, float mx) override { min = mn, max = mx; }
    void SetProgressValue(float v) override { value = v; }
    float ProgressValue() const override { return value; }
    void SetProgressVisible(bool v) override { visible = v; }
    std::string StatusText() const override { return text; }
    void SetStatusText(const std::string& t) override {
        text = t;
        texts.push_back(t);
    }
    void Checkpoint() override { ++checkpoints; }
    void ErrorMessage(const std::string& t) override { errors.push_back(t); }

    float min = 0, max = 1, value = 0;
    bool visible = false;
    std::string text;
    std::vector<std::string> texts;
    std::vector<std::string> errors;  // error boxes, in order
    int checkpoints = 0;
};

}  // namespace vantrel
