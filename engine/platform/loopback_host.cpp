#include "engine/platform/loopback_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>

namespace engine {

bool IsLoopbackHost(const std::string& host) {
  std::string text = host;
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text == "localhost") return true;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  } else if (text.find(':') == std::string::npos) {
    // Only the strict dotted-decimal form counts: inet_pton refuses "127.1", octal, hex and
    // anything with letters, such as "127.attacker.example".
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
  }
  in6_addr address6{};
  if (inet_pton(AF_INET6, text.c_str(), &address6) != 1) return false;
  return IN6_IS_ADDR_LOOPBACK(&address6);
}

}  // namespace engine
