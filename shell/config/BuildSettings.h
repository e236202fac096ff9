#pragma once
// Settings of a build that are not content: the development update address and the analytics
// application key. One place, per app; the runner (or a test) may change them before start-up.
#include <string>

struct BuildSettings {
    // Development update address on the local network; only exported to the scripts.
    std::string WebUrl = "http://192.168.1.100/update/";
    // Analytics application key (32 hexadecimal characters); the scripts hand it to the
    // analytics service. All zeros: no key configured for this build.
    std::string REYUN_APPID = "00000000000000000000000000000000";

    static BuildSettings& Current();
};
