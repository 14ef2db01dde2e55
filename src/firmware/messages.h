// Where the firmware readers send the error messages they show themselves ("Opening <path>",
// "Reading <path>", the binary image size messages). The main window implements it with its modal
// error box (OK button); tests and tools collect the texts instead.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // A modal error box with the text and a single OK button.
    virtual void Error(const std::string& text) = 0;
};

// Keeps every message in order; for tests and for running without a window.
class CollectingMessages : public MessageSink {
  public:
    void Error(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

}  // namespace vantrel
