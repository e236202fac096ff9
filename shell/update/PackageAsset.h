#pragma once
// The Android unpack's copy of one shipped file out of the app package. The native copy writes
// straight to the name it is given and leaves what it wrote when it fails, so it is given a
// temporary name beside the target, checked, and renamed into place only when whole.
#include <cstdint>
#include <string>

#include "shell/update/DataFolder.h"

namespace data_folder {

// Copies the package's asset `name` to `to` through "<to>.part". Not ok when the native copy
// fails or leaves other than `size` bytes; `noSpace` only when its error says so (ENOSPC, EDQUOT);
// `sourceMissing` when the package does not hold the file.
WriteResult CopyPackageAsset(const std::string& name, const std::string& to, int64_t size);

// True when a native error text names a full disk or quota ("write failed: ENOSPC (...)").
bool SaysNoSpace(const std::string& failure);

}  // namespace data_folder
