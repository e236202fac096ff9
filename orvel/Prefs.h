#pragma once
// Persistent key-value settings (ints, floats, texts), backed by an SQLite file in the app's
// persistent data folder. Reads come from memory; writes are committed once per frame, so a
// killed process loses at most the writes of its current frame.
#include <string>

namespace orvel {

class Prefs {
public:
    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float defaultValue = 0);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    // The text under `key` without a copy, or null when there is none (or it holds a number).
    // Valid until that key is next written or deleted.
    static const std::string* FindString(const std::string& key);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Commits pending writes now (the frame loop also does this at the end of every frame).
    static void Save();
};

}  // namespace orvel
