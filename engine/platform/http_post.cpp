#include "engine/platform/http_post.h"

#include "engine/platform/curl_library.h"
#include "engine/platform/loopback_host.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

namespace engine {
namespace {

// Claiming all bytes as handled drops the body. A smaller count would make libcurl fail the
// transfer, and with no callback it would print the body to stdout.
size_t IgnoreBody(char*, size_t size, size_t count, void*) { return size * count; }

// libcurl passes one whole header line per call, not NUL-terminated, hence the copy with an
// explicit length. The name is matched in any letter case, since HTTP header names ignore case.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<HttpPost::Reply*>(user);
  std::string line(data, size * count);
  const std::string name = "retry-after:";
  if (line.size() > name.size()) {
    bool match = true;
    for (size_t i = 0; i < name.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) {
        match = false;
        break;
      }
    }
    if (match) reply->retryAfterSeconds = HttpPost::ParseRetryAfter(line.substr(name.size()));
  }
  return size * count;
}

// How often a request in flight looks at its abort flag. libcurl's own blocking call gives its
// progress callback a turn only about once a second while nothing arrives, which is what a server
// that accepts and never answers looks like; the request runs on a multi handle instead, polled
// in slices this short.
constexpr int kAbortCheckMilliseconds = 20;

bool Aborted(const std::atomic<bool>* abort) { return abort != nullptr && abort->load(); }

// An HTTP date in any of the three forms a recipient must accept, as seconds since 1970 (UTC),
// or -1.
time_t ParseHttpDate(const std::string& text) {
  const char* forms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                         "%a %b %d %H:%M:%S %Y"};
  for (const char* form : forms) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), form, &parts);
    if (end != nullptr && *end == '\0') return timegm(&parts);
  }
  return -1;
}

// The host of a URL of the form scheme://host[:port]/..., without the brackets of an IPv6
// literal.
std::string HostOf(const std::string& url) {
  size_t begin = url.find("://");
  if (begin == std::string::npos) return std::string();
  begin += 3;
  size_t end = url.find_first_of("/?#", begin);
  std::string authority =
      url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

bool HttpPost::UsesProxy(const std::string& url) { return !IsLoopbackHost(HostOf(url)); }

double HttpPost::ParseRetryAfter(const std::string& value) {
  size_t begin = value.find_first_not_of(" \t");
  size_t end = value.find_last_not_of(" \t\r\n");
  if (begin == std::string::npos) return -1.0;
  std::string text = value.substr(begin, end - begin + 1);
  bool digits = !text.empty();
  for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) return text.size() > 9 ? 1e9 : std::strtod(text.c_str(), nullptr);
  time_t when = ParseHttpDate(text);
  if (when < 0) return -1.0;
  double wait = std::difftime(when, std::time(nullptr));
  return wait < 0.0 ? 0.0 : wait;
}

HttpPost::Reply HttpPost::Post(const std::string& url, const std::string& body,
                               double timeoutSeconds, const std::atomic<bool>* abort) {
  Reply reply;
  const CurlLibrary* lib = CurlLibrary::Get(reply.error);
  if (lib == nullptr) return reply;
  CURL* curl = lib->easyInit();
  if (curl == nullptr) {
    reply.error = "cannot start a request";
    return reply;
  }
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = lib->slistAppend(nullptr, "Content-Type: application/json");
  long timeoutMs = static_cast<long>(timeoutSeconds * 1000.0);
  lib->easySetopt(curl, CURLOPT_URL, url.c_str());
  lib->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
  lib->easySetopt(curl, CURLOPT_POST, 1L);
  lib->easySetopt(curl, CURLOPT_POSTFIELDS, body.data());
  lib->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  lib->easySetopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  lib->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  lib->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  lib->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  if (!UsesProxy(url)) {
    // libcurl would take a proxy from http_proxy, all_proxy and the like even for this machine,
    // and a plain-http request would carry the key to it in clear. An empty proxy turns the
    // environment's off; the no-proxy list says the same to any later reading of it.
    lib->easySetopt(curl, CURLOPT_PROXY, "");
    lib->easySetopt(curl, CURLOPT_NOPROXY, "*");
  }
  lib->easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
  lib->easySetopt(curl, CURLOPT_WRITEFUNCTION, IgnoreBody);
  lib->easySetopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader);
  lib->easySetopt(curl, CURLOPT_HEADERDATA, &reply);
  CURLM* multi = lib->multiInit();
  if (multi == nullptr || lib->multiAddHandle(multi, curl) != CURLM_OK) {
    if (multi != nullptr) lib->multiCleanup(multi);
    lib->slistFreeAll(headers);
    lib->easyCleanup(curl);
    reply.error = "cannot start a request";
    return reply;
  }
  // The request's own timeouts end it in any case; the abort flag ends it within one slice.
  bool finished = false;
  bool aborted = false;
  CURLcode code = CURLE_OK;
  std::string multiError;
  while (!finished) {
    if (Aborted(abort)) {
      aborted = true;
      break;
    }
    int running = 0;
    CURLMcode step = lib->multiPerform(multi, &running);
    if (step != CURLM_OK) {
      multiError = lib->multiStrerror(step);
      break;
    }
    int left = 0;
    while (CURLMsg* message = lib->multiInfoRead(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
        code = message->data.result;
        finished = true;
      }
    }
    if (finished) break;
    if (running == 0) {
      multiError = "the request ended without a result";
      break;
    }
    step = lib->multiPoll(multi, nullptr, 0, kAbortCheckMilliseconds, nullptr);
    if (step != CURLM_OK) {
      multiError = lib->multiStrerror(step);
      break;
    }
  }
  if (finished && code == CURLE_OK) {
    lib->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.status = 0;
    if (aborted) {
      reply.error = "aborted";
    } else if (!multiError.empty()) {
      reply.error = multiError;
    } else {
      reply.error = errorText[0] != 0 ? errorText : lib->easyStrerror(code);
    }
  }
  // Taking the handle out of the multi ends a request still in flight; a name lookup still
  // running on libcurl's resolver thread is left to finish on its own, not waited for.
  lib->multiRemoveHandle(multi, curl);
  lib->multiCleanup(multi);
  lib->slistFreeAll(headers);
  lib->easyCleanup(curl);
  return reply;
}

}  // namespace engine
