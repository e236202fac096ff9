#pragma once
// Host-name resolution to IPv4 and IPv6 addresses (blocking; the system resolver).
#include <string>
#include <vector>

namespace orvel::web {

// The addresses of `host` as text ("127.0.0.1", "::1"), IPv4 first; empty when it does not
// resolve. A literal address resolves to itself.
std::vector<std::string> ResolveHost(const std::string& host);

}  // namespace orvel::web
