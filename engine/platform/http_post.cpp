/*
 * Sends one blocking POST through a fresh libcurl handle and reports the outcome in a Reply. While
 * curl_easy_perform runs, ReadHeader fills in the Retry-After wait and Progress watches the abort
 * flag, stopping the transfer with a non-zero return. The status or the error text is added once
 * the call returns. Process-wide libcurl set-up runs once, before the first handle is made.
 */
#include "engine/platform/http_post.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace engine {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abort = static_cast<const std::atomic<bool>*>(user);
  return abort != nullptr && abort->load() ? 1 : 0;
}

}  // namespace

double HttpPost::ParseRetryAfter(const std::string& value) {
  size_t begin = value.find_first_not_of(" \t");
  size_t end = value.find_last_not_of(" \t\r\n");
  if (begin == std::string::npos) return -1.0;
  std::string text = value.substr(begin, end - begin + 1);
  bool digits = !text.empty();
  for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  // Nine digits are at most 999999999, so longer numbers are capped at 1e9: "120" gives 120,
  // "12345678901" gives 1e9.
  if (digits) return text.size() > 9 ? 1e9 : std::strtod(text.c_str(), nullptr);
  time_t when = curl_getdate(text.c_str(), nullptr);
  if (when < 0) return -1.0;
  double wait = std::difftime(when, std::time(nullptr));
  // A date already past means no wait, not a missing value, so it gives 0 rather than the negative
  // marker.
  return wait < 0.0 ? 0.0 : wait;
}

HttpPost::Reply HttpPost::Post(const std::string& url, const std::string& key,
                               const std::string& body, double timeoutSeconds,
                               const std::atomic<bool>* abort) {
  GlobalInit();
  Reply reply;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    reply.error = "cannot start a request";
    return reply;
  }
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  std::string authorization;
  if (!key.empty()) {
    authorization = "Authorization: Bearer " + key;
    headers = curl_slist_append(headers, authorization.c_str());
  }
  long timeoutMs = static_cast<long>(timeoutSeconds * 1000.0);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so body has to live until the request ends. The
  // size is given separately, so a NUL byte does not cut the body short.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // Keeps libcurl from using signals for timeouts, which do not work well with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, IgnoreBody);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort);
  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.status = 0;
    reply.error = errorText[0] != 0 ? errorText : curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace engine
