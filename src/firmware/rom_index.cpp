#include "firmware/rom_index.h"

#include <algorithm>

namespace vantrel {

namespace {

bool IsWordChar(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' ||
           c == U'$';
}

std::u32string_view Trim(std::u32string_view s) {
    while (!s.empty() && s.front() <= U' ') s.remove_prefix(1);
    while (!s.empty() && s.back() <= U' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string> IdentifierWords(std::u32string_view line, size_t maximum, size_t* found) {
    std::vector<std::string> words;
    size_t count = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && !IsWordChar(line[i])) ++i;
        if (i == line.size()) break;
        std::string word;
        while (i < line.size() && IsWordChar(line[i])) word.push_back(static_cast<char>(line[i++]));
        if (count < maximum) words.push_back(std::move(word));
        ++count;
    }
    if (found) *found = count;
    return words;
}

std::optional<uint32_t> RomNumber(std::string_view word) {
    const bool hex = !word.empty() && word.front() == '$';
    if (hex) word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : word) {
        uint32_t d = 0;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint32_t>(c - '0');
        } else if (hex && c >= 'A' && c <= 'F') {
            d = static_cast<uint32_t>(c - 'A' + 10);
        } else if (hex && c >= 'a' && c <= 'f') {
            d = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        v = v * (hex ? 16 : 10) + d;
        if (v > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

bool RomIndexReader::Refuse(const std::string& why) {
    error_ = "ROM INDEX FILE " + path_ + ": LINE " + std::to_string(line_) + " " + why + "!";
    return false;
}

bool RomIndexReader::Line(std::u32string_view line) {
    if (!error_.empty()) return false;
    ++line_;
    if (!count_) {
        const std::vector<std::string> words = IdentifierWords(line, 1);
        count_ = words.empty() ? std::nullopt : RomNumber(words[0]);
        if (!count_) return Refuse("DOES NOT START WITH THE NUMBER OF ROM IMAGES");
        return true;
    }
    if (Complete()) return true;  // past the entries the count asks for
    const std::vector<std::string> words = IdentifierWords(line, 3);
    if (words.size() < 3) return Refuse("DOES NOT GIVE NAME, ADDRESS AND LENGTH");
    RomIndexEntry entry;
    entry.name = words[0];
    const std::optional<uint32_t> address = RomNumber(words[1]);
    const std::optional<uint32_t> length = RomNumber(words[2]);
    if (!address) return Refuse("ADDRESS \"" + words[1] + "\" IS NOT A NUMBER");
    if (!length) return Refuse("LENGTH \"" + words[2] + "\" IS NOT A NUMBER");
    if (*length == 0 || *length > kMaxRomLength)
        return Refuse("LENGTH " + std::to_string(*length) + " OF ROM " + entry.name + " IS NOT 1 TO " +
                      std::to_string(kMaxRomLength));
    for (const RomIndexEntry& e : entries_)
        if (e.name == entry.name) return Refuse("NAMES ROM " + entry.name + " A SECOND TIME");
    entry.address = *address;
    entry.length = *length;
    entries_.push_back(std::move(entry));
    return true;
}

bool RomIndexReader::End() {
    if (!error_.empty()) return false;
    if (!count_) {
        error_ = "ROM INDEX FILE " + path_ + " IS EMPTY!";
        return false;
    }
    if (entries_.size() < *count_) {
        error_ = "ROM INDEX FILE " + path_ + " LISTS " + std::to_string(entries_.size()) + " OF " +
                 std::to_string(*count_) + " ROM IMAGES!";
        return false;
    }
    return true;
}

bool RomFileReader::Line(std::u32string_view line) {
    if (!error_.empty()) return false;
    ++line_;
    if (Complete()) return true;  // past the image's length
    const std::u32string_view text = Trim(line);
    std::string word;
    bool ascii = true;
    for (char32_t c : text) {
        if (c > 0x7F) ascii = false;
        word.push_back(static_cast<char>(c));
    }
    const std::optional<uint32_t> value = ascii ? RomNumber(word) : std::nullopt;
    if (!value) {
        error_ = "ROM FILE " + path_ + ": LINE " + std::to_string(line_) + " IS NOT A NUMBER!";
        return false;
    }
    if (bytes_.empty()) bytes_.reserve(length_);
    bytes_.push_back(static_cast<uint8_t>(*value & 0xFF));
    return true;
}

bool RomFileReader::End() {
    if (!error_.empty()) return false;
    if (bytes_.size() < length_) {
        error_ = "ROM FILE " + path_ + " HOLDS " + std::to_string(bytes_.size()) + " OF " + std::to_string(length_) +
                 " BYTES!";
        return false;
    }
    return true;
}

}  // namespace vantrel
