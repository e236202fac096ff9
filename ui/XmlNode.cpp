/*
 * Turns attribute text into typed values. Each typed getter looks its attribute up with Find and
 * hands the text to the matching parser, returning the fallback when either step fails. The
 * parsers write their result only on success, so a caller's variable keeps its value after a
 * malformed input.
 */
#include "ui/XmlNode.h"

#include <charconv>
#include <cmath>

namespace ui {

namespace {
// Strips spaces and tabs only, so a line break around a number makes it malformed. The result is a
// view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseFloat(std::string_view text, float& out) {
    text = Trim(text);
    if (text.empty()) return false;
    // std::from_chars takes a leading minus but no plus, so the plus is dropped first.
    if (text.front() == '+') text.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12px" fails. The finite check is needed because
    // from_chars also reads "inf" and "nan".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

bool ParseInt(std::string_view text, int& out) {
    text = Trim(text);
    if (text.empty()) return false;
    if (text.front() == '+') text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for int sets ec and is refused rather than clamped.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

bool ParseBool(std::string_view text, bool& out) {
    text = Trim(text);
    if (text == "true" || text == "1") return out = true, true;
    if (text == "false" || text == "0") return out = false, true;
    return false;
}

bool ParsePair(std::string_view text, orvel::Vector2& out) {
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    float a, b;
    // Splits at the first comma, so "1,2,3" fails on its second half "2,3"; "3, 4" passes because
    // ParseFloat trims each half.
    if (!ParseFloat(text.substr(0, comma), a) || !ParseFloat(text.substr(comma + 1), b)) return false;
    out = {a, b};
    return true;
}

bool ParseColor(std::string_view text, orvel::Color& out) {
    text = Trim(text);
    if (text.empty() || text.front() != '#') return false;
    text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return false;
    // Alpha starts at 1, so six digits give an opaque colour: "#ff8000" becomes 1, 128/255 (about
    // 0.5), 0, 1.
    float parts[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < text.size() / 2; ++i) {
        int hi = HexDigit(text[i * 2]), lo = HexDigit(text[i * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        parts[i] = float(hi * 16 + lo) / 255.0f;
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

const std::string* XmlNode::Find(std::string_view name) const {
    // Linear search in stored order; the first of duplicate names wins. The pointer refers into
    // attributes and is invalid once that vector changes.
    for (auto& [key, value] : attributes)
        if (key == name) return &value;
    return nullptr;
}

std::string XmlNode::GetString(std::string_view name, std::string_view fallback) const {
    auto* v = Find(name);
    // An attribute that is present but empty yields the empty string, not the fallback.
    return v ? *v : std::string(fallback);
}

float XmlNode::GetFloat(std::string_view name, float fallback) const {
    auto* v = Find(name);
    float out = fallback;
    if (v && ParseFloat(*v, out)) return out;
    return fallback;
}

int XmlNode::GetInt(std::string_view name, int fallback) const {
    auto* v = Find(name);
    int out = fallback;
    if (v && ParseInt(*v, out)) return out;
    return fallback;
}

bool XmlNode::GetBool(std::string_view name, bool fallback) const {
    auto* v = Find(name);
    bool out = fallback;
    if (v && ParseBool(*v, out)) return out;
    return fallback;
}

orvel::Vector2 XmlNode::GetPair(std::string_view name, orvel::Vector2 fallback) const {
    auto* v = Find(name);
    orvel::Vector2 out = fallback;
    if (v && ParsePair(*v, out)) return out;
    return fallback;
}

orvel::Color XmlNode::GetColor(std::string_view name, orvel::Color fallback) const {
    auto* v = Find(name);
    orvel::Color out = fallback;
    if (v && ParseColor(*v, out)) return out;
    return fallback;
}

}  // namespace ui
