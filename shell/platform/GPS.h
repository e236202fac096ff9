#pragma once
// A location stub: no location is ever read.
#include <functional>
#include <string>

#include "shell/platform/SingleInstance.h"

class GPS : public SingleInstance<GPS> {
public:
    // The live instance; on first read with none, an object "GPS" carrying it is created.
    static GPS* inst();
    static void RegisterType();

    static std::string latitude();
    static std::string longitude();

    // Takes a callback of (success, latitude, longitude) and never calls it.
    void GetGPS(const std::function<void(bool, const std::string&, const std::string&)>& action) {}
};
