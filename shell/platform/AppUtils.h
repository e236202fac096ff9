#pragma once
// Device actions through the maker's Java helper class com.tidewell.gamelib.AppUtils.
#include <string>

class AppUtils {
public:
    // Copies one file out of the Android app package; false off Android or when it fails.
    static bool CopyAssetsFile(const std::string& sourceFilePath, const std::string& toFilePath, bool overwrite);
};
