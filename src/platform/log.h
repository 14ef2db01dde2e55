// The program's diagnostic log: a plain-text file of commands, firmware update steps, driver errors and
// unit arrivals and removals, one timestamped line each, that support can ask for.
//
// Any layer writes through log::Write; nothing is written until the program opens a sink (the file
// below), so the link, the firmware readers and their tests log without knowing where it goes. Lines
// are appended (one write each, O_APPEND); when the file would grow past its limit it is renamed to
// "<name>.1" (the older ".1" to ".2", and so on) and a fresh file begins, so the log never holds more
// than (generations + 1) x the limit. The user's home folder in a line is written as "~", and a line
// that only repeats the one before it is counted, not written again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::log {

enum class Kind { Program, Command, Update, Driver, Device };

// The word a line of this kind carries ("command", "update", ...).
const char* KindName(Kind kind);

class Sink {
  public:
    virtual ~Sink() = default;
    // One finished line, without its line end.
    virtual void Append(std::string_view line) = 0;
};

// Writes a line "<local time with milliseconds and offset> <kind> <text>" to the sink, if one is open.
// Safe from any thread.
void Write(Kind kind, std::string_view text);
// Replaces the sink (nullptr: lines are dropped). A pending repeat count is written to the old sink.
void SetSink(std::shared_ptr<Sink> sink);
// The home folder that lines write as "~" (default: $HOME); tests set their own.
void SetHomeForRedaction(std::string home);
// `text` with every occurrence of the home folder written as "~".
std::string Redact(std::string_view text, std::string_view home);
// "2025-03-14T09:26:53.589+01:00" for a time given as milliseconds since 1970 (local time).
std::string Timestamp(int64_t unix_ms);

// The log file with rotation by renaming.
class RotatingFile : public Sink {
  public:
    static constexpr uint64_t kDefaultLimit = 1u << 20;  // 1 MiB a file
    static constexpr int kDefaultGenerations = 2;        // vantrel.log.1 and vantrel.log.2

    // Creates the folder of `path` when missing. Nothing is opened until the first line.
    explicit RotatingFile(std::filesystem::path path, uint64_t limit = kDefaultLimit,
                          int generations = kDefaultGenerations);
    ~RotatingFile() override;
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    void Append(std::string_view line) override;
    const std::filesystem::path& Path() const { return path_; }
    // The files of the log, oldest first (those that exist).
    std::vector<std::filesystem::path> Files() const;
    // Writes every generation, oldest first, into `destination` through a temporary file in the same
    // folder renamed into place. False (and `error` says why) when it cannot; `destination` is then
    // left as it was.
    bool SaveCopy(const std::filesystem::path& destination, std::string& error) const;

  private:
    void Rotate();
    std::filesystem::path Generation(int n) const;

    mutable std::mutex mutex_;
    std::filesystem::path path_;
    uint64_t limit_;
    int generations_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// The log file in the user's state folder: $XDG_STATE_HOME (default ~/.local/state) + "/Kalvorine
// Design/Vantrel/vantrel.log".
std::filesystem::path DefaultLogPath();

}  // namespace vantrel::log
