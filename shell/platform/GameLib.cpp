/*
 * Copies text to the Android clipboard and works out the device memory, falling back to the
 * engine's figure when the Java read gives none.
 */
#include "shell/platform/GameLib.h"

#include <cctype>
#include <climits>

#include "orvel/Application.h"
#include "orvel/native/JavaBridge.h"
#include "shell/platform/NativeCall.h"

void GameLib::CopyTextToClipboard(const std::string& copyText) {
    auto activity = native_call::CurrentActivity();
    // Without an activity, as off Android, the copy is silently skipped.
    if (!activity) return;
    auto& java = orvel::native::JavaBridge::Current();
    java.New("com.tidewell.gamelib.Clipboard")->CallStatic("copyTextToClipboard", {activity, copyText});
}

int GameLib::ParseMemTotal(const std::string& line) {
    size_t at = line.find("MemTotal:");
    if (at == std::string::npos) return -1;
    size_t digits = line.find_first_of("0123456789", at);
    if (digits == std::string::npos) return -1;
    long long kb = 0;
    for (size_t i = digits; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        kb = kb * 10 + (line[i] - '0');
        // Checked after each digit, so kb is at most INT_MAX before the next multiplication and
        // cannot overflow a long long.
        if (kb > INT_MAX) return -1;  // not a 32-bit number of kilobytes
    }
    // Divides by 1000, not 1024: 4096000 kB gives 4096.
    return int(kb / 1000);
}

int GameLib::GetSystemMemorySize() {
    // Read first, as it is both the answer off Android and the fallback below.
    const int engineFigure = orvel::SystemInfo::systemMemorySize();
    if (!native_call::OnAndroid()) return engineFigure;
    orvel::native::JavaObjectPtr reader;
    int mb = -1;
    try {
        auto& java = orvel::native::JavaBridge::Current();
        auto file = java.New("java.io.FileReader", {std::string("/proc/meminfo")});
        reader = java.New("java.io.BufferedReader", {file, int32_t(2048)});
        mb = ParseMemTotal(reader->Call<std::string>("readLine"));
    } catch (const std::exception&) {
        mb = -1;
    }
    // The reader is closed on every path, not only after a good read.
    if (reader) {
        try {
            // A failed close is ignored so that it cannot discard a figure already read.
            reader->Call("close");
        } catch (const std::exception&) {
        }
    }
    return mb < 0 ? engineFigure : mb;
}
