#include "platform/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/program_directory.h"

namespace vantrel::log {

namespace {

// The one sink and the line that may repeat, behind one lock: lines from the worker and the user
// interface thread never interleave or tear.
struct State {
    std::mutex mutex;
    std::shared_ptr<Sink> sink;
    std::string home = [] {
        const char* h = std::getenv("HOME");
        return std::string(h && *h ? h : "");
    }();
    std::string last_body;        // kind and text of the last line written
    uint64_t repeats = 0;         // how often it came again since
    std::string last_stamp;       // time of the last repeat
};

State& TheState() {
    static State state;
    return state;
}

void FlushRepeats(State& s) {
    if (s.repeats == 0 || !s.sink) return;
    s.sink->Append(s.last_stamp + " " + KindName(Kind::Program) + " the line above repeated " +
                   std::to_string(s.repeats) + (s.repeats == 1 ? " time" : " times"));
    s.repeats = 0;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Program: return "program";
        case Kind::Command: return "command";
        case Kind::Update: return "update";
        case Kind::Driver: return "driver";
        case Kind::Device: return "device";
    }
    return "program";
}

std::string Redact(std::string_view text, std::string_view home) {
    while (!home.empty() && home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    if (home.empty() || home == "/") return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // The folder itself, not another that starts with its name ("/home/ann" in "/home/anna").
        const size_t end = i + home.size();
        const bool boundary = end >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                                      text[end] == '_' || text[end] == '-' || text[end] == '.');
        if (text.compare(i, home.size(), home) == 0 && boundary) {
            out += '~';
            i += home.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string Timestamp(int64_t unix_ms) {
    std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    int ms = static_cast<int>(unix_ms % 1000);
    if (ms < 0) ms += 1000, --seconds;
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // +0100
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d%.3s:%.2s", date, ms, zone, zone + 3);
    return out;
}

void Write(Kind kind, std::string_view text) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.sink) return;
    std::string body = std::string(KindName(kind)) + " " + Redact(text, s.home);
    // One line per entry: line ends inside a text would let it pose as further entries.
    for (char& c : body)
        if (c == '\n' || c == '\r') c = ' ';
    std::string stamp = Timestamp(NowMs());
    if (body == s.last_body) {
        ++s.repeats;
        s.last_stamp = std::move(stamp);
        return;
    }
    FlushRepeats(s);
    s.sink->Append(stamp + " " + body);
    s.last_body = std::move(body);
}

void SetSink(std::shared_ptr<Sink> sink) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    FlushRepeats(s);
    s.sink = std::move(sink);
    s.last_body.clear();
    s.repeats = 0;
}

void SetHomeForRedaction(std::string home) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.home = std::move(home);
}

// ---------------------------------------------------------------------------------------------------
// RotatingFile

RotatingFile::RotatingFile(std::filesystem::path path, uint64_t limit, int generations)
    : path_(std::move(path)), limit_(limit), generations_(generations) {
    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
}

RotatingFile::~RotatingFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path RotatingFile::Generation(int n) const {
    return n == 0 ? path_ : std::filesystem::path(path_.string() + "." + std::to_string(n));
}

void RotatingFile::Rotate() {
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    std::error_code ec;
    std::filesystem::remove(Generation(generations_), ec);
    for (int n = generations_ - 1; n >= 0; --n) {
        if (std::filesystem::exists(Generation(n), ec)) std::filesystem::rename(Generation(n), Generation(n + 1), ec);
    }
    if (generations_ == 0) std::filesystem::remove(path_, ec);
    size_ = 0;
}

void RotatingFile::Append(std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t need = line.size() + 1;
    if (fd_ >= 0 && size_ > 0 && size_ + need > limit_) Rotate();
    if (fd_ < 0) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0) return;  // nowhere to log: the program runs on without a log
        struct stat st{};
        size_ = ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
        // A file left large by an earlier run starts a new generation first.
        if (size_ > 0 && size_ + need > limit_) {
            Rotate();
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd_ < 0) return;
        }
    }
    std::string text(line);
    text += '\n';
    if (WriteAll(fd_, text.data(), text.size())) size_ += text.size();
}

std::vector<std::filesystem::path> RotatingFile::Files() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (int n = generations_; n >= 0; --n)
        if (std::filesystem::exists(Generation(n), ec)) files.push_back(Generation(n));
    return files;
}

bool RotatingFile::SaveCopy(const std::filesystem::path& destination, std::string& error) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::filesystem::path temp = destination.string() + ".part";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        error = "Can not create " + destination.filename().string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (const std::filesystem::path& file : Files()) {
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) continue;  // rotated away meanwhile
        for (;;) {
            ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false, error = std::string("Can not read the log: ") + std::strerror(errno);
            if (n <= 0) break;
            if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
                ok = false;
                error = "Can not write " + destination.filename().string() + ": " + std::strerror(errno);
                break;
            }
        }
        ::close(in);
        if (!ok) break;
    }
    if (ok && ::fsync(out) != 0) {
        ok = false;
        error = "Can not write " + destination.filename().string() + ": " + std::strerror(errno);
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        error = "Can not write " + destination.filename().string() + ": " + std::strerror(errno);
    }
    if (ok && std::rename(temp.c_str(), destination.c_str()) != 0) {
        ok = false;
        error = "Can not write " + destination.filename().string() + ": " + std::strerror(errno);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::filesystem::path DefaultLogPath() {
    return platform::UserDirectory(platform::UserFolder::State) / "vantrel.log";
}

}  // namespace vantrel::log
