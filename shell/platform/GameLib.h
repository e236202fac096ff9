#pragma once
// The clipboard and the device's total memory.
#include <string>

class GameLib {
public:
    // On Android, through com.tidewell.gamelib.Clipboard; Java failures reach the caller.
    static void CopyTextToClipboard(const std::string& copyText);
    // Total device memory in MB: the "MemTotal:" line of /proc/meminfo read through the Java I/O
    // classes on Android; the engine's figure elsewhere or when that fails.
    static int GetSystemMemorySize();
    // The MB of a meminfo first line ("MemTotal:  3915724 kB" -> 3915); -1 when it has no
    // "MemTotal:" followed by a number.
    static int ParseMemTotal(const std::string& line);
};
