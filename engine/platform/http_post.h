#pragma once

#include <atomic>
#include <string>

namespace engine {

/// One JSON POST over libcurl with certificate checks on; libcurl is loaded on the first call
/// (CurlLibrary). Safe to call from any thread. The body goes out as it is: the caller builds it
/// (PostHogBatch), so another transport can send the same bytes. A request to this machine
/// (localhost, 127.0.0.0/8, ::1) never goes through a proxy; any other honours the standard proxy
/// variables (https_proxy, all_proxy, no_proxy), with the server's certificate checked as ever.
class HttpPost {
 public:
  /// What came back.
  struct Reply {
    /// The HTTP status, or 0 when no answer came (refused, timed out, aborted, not HTTP, or
    /// libcurl could not be loaded).
    long status = 0;
    /// Seconds the server asked to wait (Retry-After), or negative when it asked nothing.
    double retryAfterSeconds = -1.0;
    /// Why no answer came; never holds the request's body.
    std::string error;
  };

  /// Posts body to url as application/json. Gives up after timeoutSeconds, or within a few tens
  /// of milliseconds of abort turning true, whatever the server does meanwhile (error
  /// "aborted").
  static Reply Post(const std::string& url, const std::string& body, double timeoutSeconds,
                    const std::atomic<bool>* abort = nullptr);
  /// False when a request to url goes straight to its host whatever the environment says: the
  /// host is this machine.
  static bool UsesProxy(const std::string& url);
  /// Reads a Retry-After value: seconds or an HTTP date (IMF-fixdate, RFC 850 or asctime form);
  /// negative when it is neither.
  static double ParseRetryAfter(const std::string& value);
};

}  // namespace engine
