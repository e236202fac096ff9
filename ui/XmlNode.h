#pragma once
// One element of a UI package description, as read from the package's XML (see
// docs/ui-toolkit.md). Attribute values were checked when the package was loaded, so the typed
// getters only fall back to their default when the attribute is absent.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/Math.h"

namespace ui {

struct XmlNode {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;

    const std::string* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    std::string GetString(std::string_view name, std::string_view fallback = {}) const;
    float GetFloat(std::string_view name, float fallback = 0) const;
    int GetInt(std::string_view name, int fallback = 0) const;
    bool GetBool(std::string_view name, bool fallback = false) const;
    // "x,y"
    orvel::Vector2 GetPair(std::string_view name, orvel::Vector2 fallback = {0, 0}) const;
    // "#rrggbb" or "#rrggbbaa"
    orvel::Color GetColor(std::string_view name, orvel::Color fallback = {0, 0, 0, 1}) const;
};

// Value parsers shared by the loader's checks and the getters; false on a malformed value.
bool ParseFloat(std::string_view text, float& out);
bool ParseInt(std::string_view text, int& out);
bool ParseBool(std::string_view text, bool& out);
bool ParsePair(std::string_view text, orvel::Vector2& out);
bool ParseColor(std::string_view text, orvel::Color& out);

}  // namespace ui
