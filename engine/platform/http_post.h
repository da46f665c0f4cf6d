#pragma once

#include <atomic>
#include <string>

namespace engine {

/// One JSON POST over libcurl with certificate checks on. Safe to call from any thread.
class HttpPost {
 public:
  /// What came back.
  struct Reply {
    /// The HTTP status, or 0 when no answer came (refused, timed out, aborted).
    long status = 0;
    /// Seconds the server asked to wait (Retry-After), or negative when it asked nothing.
    double retryAfterSeconds = -1.0;
    /// Why no answer came; never holds the request's headers.
    std::string error;
  };

  /// Posts body to url with "Authorization: Bearer key" when key is not empty. Gives up after
  /// timeoutSeconds, or soon after abort turns true.
  static Reply Post(const std::string& url, const std::string& key, const std::string& body,
                    double timeoutSeconds, const std::atomic<bool>* abort = nullptr);
  /// Reads a Retry-After value: seconds or an HTTP date; negative when it is neither.
  static double ParseRetryAfter(const std::string& value);
};

}  // namespace engine
