#include "shell/platform/AppUtils.h"

#include "orvel/native/JavaBridge.h"
#include "shell/platform/NativeCall.h"

namespace {

// The helper classes are instances made with their public no-argument constructor.
orvel::native::JavaObjectPtr Utils() {
    return orvel::native::JavaBridge::Current().New("com.tidewell.gamelib.AppUtils");
}

orvel::native::JavaValue Activity() { return orvel::native::JavaBridge::Current().CurrentActivity(); }

}  // namespace

bool AppUtils::CopyAssetsFile(const std::string& sourceFilePath, const std::string& toFilePath, bool overwrite) {
    return native_call::Call<bool>("AppUtils.CopyAssetsFile", false, [&] {
        return Utils()->CallStatic<bool>("CopyAssetsFile", {Activity(), sourceFilePath, toFilePath, overwrite});
    });
}
