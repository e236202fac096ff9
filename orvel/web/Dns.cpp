/*
 * Asks the system resolver for both address families at once, sorts the answers into one list for
 * each family without duplicates, and returns them joined with IPv4 first, otherwise in the
 * resolver's order.
 */
#include "orvel/web/Dns.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

namespace orvel::web {

std::vector<std::string> ResolveHost(const std::string& host) {
    std::vector<std::string> v4, v6;
    if (host.empty()) return v4;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type avoids a repeated entry for each type an address supports.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // On failure there is no list to free, and v4 is still empty.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return v4;
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ai_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
            if (std::find(v4.begin(), v4.end(), text) == v4.end()) v4.emplace_back(text);
        } else if (a->ai_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, text, sizeof text);
            if (std::find(v6.begin(), v6.end(), text) == v6.end()) v6.emplace_back(text);
        }
    }
    freeaddrinfo(list);
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

}  // namespace orvel::web
