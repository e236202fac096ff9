#pragma once
// Analytics events to the native analytics SDK (the Java class com.tidewell.MTAProxy). Off mobile
// platforms nothing is sent. Every event is also logged at info level, so a headless run shows
// the start-up and update events.
#include <string>

class MTAProxy {
public:
    static void SubmitMTAEvent(int mtaEventType, const std::string& jsonData);
    static void SetUserExtraData(const std::string& jsonData);
    static std::string GetUmid();
    // Whether the proxy exists (a mobile platform with the Java class).
    static bool HasInstance();
};
