#include "firmware/factory_settings.h"

#include <filesystem>
#include <vector>

#include "firmware/file_io.h"

namespace vantrel {

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, cp = b & 0x07u;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3Fu);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

class Parser {
  public:
    Parser(const std::string& name, const std::string& folder) : name_(name), folder_(folder) {}

    FactorySettingsResult Run(std::string_view text) {
        if (text.size() > kFactorySettingsMaxBytes)
            return Fail("IS LARGER THAN " + std::to_string(kFactorySettingsMaxBytes) + " BYTES");
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        if (!IsUtf8(text)) return Fail("IS NOT UTF-8 TEXT");
        size_t start = 0;
        uint32_t line = 0;
        while (start < text.size()) {
            size_t end = start;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
            ++line;
            if (!Line(line, text.substr(start, end - start))) return std::move(result_);
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
            start = end + 1;
        }
        for (const auto& [key, value] : {std::pair{"build", &paths_.build_outputs}, std::pair{"roms", &paths_.roms},
                                         std::pair{"include", &paths_.include_file}})
            if (value->empty()) return Fail("HAS NO " + std::string(key) + " SETTING");
        if (paths_.output_folders.empty()) return Fail("HAS NO output SETTING");
        result_.paths = std::move(paths_);
        return std::move(result_);
    }

  private:
    void Set(const std::string& why) {
        result_ = {};
        result_.error = "FACTORY SETTINGS FILE " + name_ + " " + why + "!";
    }
    FactorySettingsResult Fail(const std::string& why) {
        Set(why);
        return std::move(result_);
    }
    bool Refuse(uint32_t line, const std::string& why) {
        Set("LINE " + std::to_string(line) + ": " + why);
        return false;
    }

    std::string Resolve(std::string_view value) const {
        std::filesystem::path p{std::string(value)};
        if (p.is_relative()) p = std::filesystem::path(folder_) / p;
        return p.lexically_normal().string();
    }

    bool Line(uint32_t line, std::string_view text) {
        const std::string_view content = Trim(text);
        if (content.empty() || content.front() == '#') return true;
        for (char c : content)
            if (static_cast<uint8_t>(c) < 0x20 && c != '\t') return Refuse(line, "HOLDS A CONTROL CHARACTER");
        const size_t eq = content.find('=');
        if (eq == std::string_view::npos) return Refuse(line, "IS NOT A SETTING (NAME = PATH)");
        const std::string key(Trim(content.substr(0, eq)));
        const std::string_view value = Trim(content.substr(eq + 1));
        std::string* single = key == "build"     ? &paths_.build_outputs
                              : key == "roms"    ? &paths_.roms
                              : key == "include" ? &paths_.include_file
                                                 : nullptr;
        if (!single && key != "output")
            return Refuse(line, "UNKNOWN SETTING \"" + key + "\" (build, roms, include, output)");
        if (value.empty()) return Refuse(line, key + " HAS NO PATH");
        const std::string path = Resolve(value);
        if (single) {
            if (!single->empty()) return Refuse(line, key + " IS GIVEN A SECOND TIME");
            *single = path;
            return true;
        }
        const std::string folder = std::filesystem::path(path).lexically_normal().string();
        for (const std::string& known : paths_.output_folders) {
            auto without_slash = [](std::string s) {
                while (s.size() > 1 && s.back() == '/') s.pop_back();
                return s;
            };
            if (without_slash(known) == without_slash(folder))
                return Refuse(line, "OUTPUT FOLDER " + folder + " IS LISTED A SECOND TIME");
        }
        if (paths_.output_folders.size() == kFactorySettingsMaxOutputs)
            return Refuse(line, "MORE THAN " + std::to_string(kFactorySettingsMaxOutputs) + " OUTPUT FOLDERS");
        paths_.output_folders.push_back(folder);
        return true;
    }

    const std::string& name_;
    const std::string& folder_;
    ContainerGeneratorPaths paths_;
    FactorySettingsResult result_;
};

}  // namespace

FactorySettingsResult ParseFactorySettings(std::string_view text, const std::string& name,
                                           const std::string& folder) {
    return Parser(name, folder).Run(text);
}

FactorySettingsResult ReadFactorySettingsFile(const std::string& path) {
    FactorySettingsResult result;
    fileio::File file = fileio::OpenForReading(path);
    uint64_t length = 0;
    if (!file || !fileio::Length(file.get(), length)) {
        result.error = "COULD NOT OPEN FACTORY SETTINGS FILE " + path + "!";
        return result;
    }
    if (length > kFactorySettingsMaxBytes) {
        result.error = "FACTORY SETTINGS FILE " + path + " IS LARGER THAN " +
                       std::to_string(kFactorySettingsMaxBytes) + " BYTES!";
        return result;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!fileio::ReadExactly(file.get(), bytes.data(), bytes.size())) {
        result.error = "COULD NOT READ FACTORY SETTINGS FILE " + path + "!";
        return result;
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    return ParseFactorySettings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path,
                                absolute.parent_path().string());
}

}  // namespace vantrel
