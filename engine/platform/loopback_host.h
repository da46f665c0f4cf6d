#pragma once

#include <string>

namespace engine {

/// True for "localhost" (any case) and for literal loopback addresses only: IPv4 127.0.0.0/8 in
/// dotted decimal and IPv6 ::1 (bracketed or not). A name that merely starts with "127." is not
/// one. Plain http and a direct connection without the proxy are for such hosts only.
bool IsLoopbackHost(const std::string& host);

}  // namespace engine
