/*
 * Picks the hosts for store requests and decides which URLs may be requested. Environment
 * variables are read on each call and nothing is cached, so a change shows at the next call. Plain
 * http needs both the opt-in variable and a loopback host; schemeForHost and isPermittedRequestURL
 * apply that same pair of tests.
 */
#include "Foundation/StoreSettings.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace StoreSettings {

namespace {

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return value && *value ? std::string(value) : std::string(fallback);
}

// "host", "host:port" or "[v6]:port" without the port and brackets.
std::string hostPart(const std::string& hostAndPort) {
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        std::size_t close = hostAndPort.find(']');
        return close == std::string::npos ? hostAndPort : hostAndPort.substr(1, close - 1);
    }
    std::size_t colon = hostAndPort.find(':');
    // Exactly one colon marks a port, as in "localhost:8080". Two or more mean a bare IPv6 address
    // such as "::1", which is returned whole.
    if (colon != std::string::npos && hostAndPort.find(':', colon + 1) == std::string::npos)
        return hostAndPort.substr(0, colon);
    return hostAndPort;
}

}  // namespace

std::string webServiceHost() { return setting("ZR_STORE_WEB_SERVICE_HOST", "apps.apple.com"); }
std::string lookupHost() { return setting("ZR_STORE_LOOKUP_HOST", "itunes.apple.com"); }
std::string webPagesHost() { return setting("ZR_STORE_WEB_PAGES_HOST", "apps.apple.com"); }

bool allowsLoopbackHTTP() {
    const char* value = std::getenv("ZR_ALLOW_LOOPBACK_HTTP");
    return value && std::string(value) == "1";
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::string schemeForHost(const std::string& host) {
    return allowsLoopbackHTTP() && isLoopbackHost(hostPart(host)) ? "http" : "https";
}

bool isPermittedRequestURL(const NSURLPtr& url) {
    if (!url || !url->scheme()) return false;
    if (*url->scheme() == "https") return url->host().has_value();
    return *url->scheme() == "http" && allowsLoopbackHTTP() && url->host() && isLoopbackHost(*url->host());
}

}  // namespace StoreSettings
