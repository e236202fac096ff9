/*
 * Shared message names as compile-time strings. UPDATE_EXTRACT and UPDATE_DOWNLOAD are also the
 * two keys that ThreadManager::Dispatch accepts; it logs a warning for other keys.
 */
#pragma once
// Notification names.
struct NotiConst {
    static constexpr const char* START_UP = "StartUp";
    static constexpr const char* DISPATCH_MESSAGE = "DispatchMessage";
    static constexpr const char* INIT_FINISH = "initializeFinish";
    static constexpr const char* UPDATE_MESSAGE = "UpdateMessage";
    static constexpr const char* UPDATE_EXTRACT = "UpdateExtract";
    static constexpr const char* UPDATE_DOWNLOAD = "UpdateDownload";
    static constexpr const char* UPDATE_PROGRESS = "UpdateProgress";
};
