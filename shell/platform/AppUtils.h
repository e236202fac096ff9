#pragma once
// Device information and actions through the maker's Java helper class
// com.tidewell.gamelib.AppUtils. Every operation returns its default off Android, without an
// activity and when the Java call throws (reported unless the build is "moravy"); none throws.
// Identifiers are none (nil for the scripts) when unavailable.
#include <optional>
#include <string>

class AppUtils {
public:
    // iOS identifiers: always none in this build.
    static std::optional<std::string> GetIDFA() { return std::nullopt; }
    static std::optional<std::string> GetIDFV() { return std::nullopt; }
    static std::optional<std::string> GetKeyChainIDFA() { return std::nullopt; }
    static std::optional<std::string> GetKeyChainIDFV() { return std::nullopt; }

    static std::optional<std::string> GetStringById(const std::string& stringId);
    static std::optional<std::string> GetStepDeviceId();
    static std::optional<std::string> GetAndroidId();
    static std::optional<std::string> GetMac();
    static std::optional<std::string> GetIMEI();
    static std::optional<std::string> GetIMSI();
    static std::optional<std::string> GetSN();
    // Memory in MB. The total defaults to the engine's system memory size.
    static double GetAvailMemory();
    static double GetTotalMemory();
    static void SetBrightness(float brightness);
    // -1 when unknown.
    static float GetBrightness();
    static void RestartApp(int delay);
    static void RestartApp();
    static bool CheckApp(const std::string& packName);
    static void UpgradeApp(const std::string& packageName, const std::string& marketPackageName,
                           const std::string& marketWeburl);
    // With the package and market of the runtime configuration.
    static void UpgradeApp();
    static void CallThirdApp(const std::string& packageName);
    static std::string CheckSIM();
    // Copies one file out of the Android app package; false off Android or when it fails.
    static bool CopyAssetsFile(const std::string& sourceFilePath, const std::string& toFilePath, bool overwrite);
    // The same, with why it failed in `failure` (the Java exception's text; "" when it only said false).
    static bool CopyAssetsFileTellingWhy(const std::string& sourceFilePath, const std::string& toFilePath, bool overwrite,
                                         std::string& failure);
};
