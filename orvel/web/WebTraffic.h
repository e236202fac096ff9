#pragma once
// What an app's HTTP transfers brought in: the body bytes of its finished transfers (requests and
// file downloads), counted per app, so that one process of many apps can tell each app's own.
#include <cstdint>

namespace orvel::web {

// The current engine's count (0 without one).
uint64_t DownloadedBytes();

}  // namespace orvel::web
