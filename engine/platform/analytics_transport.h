#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

/// How a batch of analytics events leaves the game: an HTTP POST (libcurl on the desktop,
/// AnalyticsCurlTransport; fetch or a beacon in the browser, AnalyticsFetchTransport) or an
/// append to the local file (AnalyticsFileTransport). A transport only carries bytes and reports
/// what came back; what an answer means (done, split, retry, drop) is the client's reply policy.
class AnalyticsTransport {
 public:
  /// One batch to carry.
  struct Request {
    /// Where it goes (the endpoint's "/batch/"); unused by the local file.
    std::string url;
    /// The request body (PostHogBatch::Body).
    std::string body;
    /// The events of the batch, each one line of the body.
    std::vector<std::string> lines;
    /// How long the request may take before it counts as no answer.
    double timeoutSeconds = 10.0;
  };

  /// What came back.
  struct Reply {
    /// The HTTP status (200 for a local file written), or 0 when no answer came.
    long status = 0;
    /// Seconds the server asked to wait (Retry-After), or negative when it asked nothing.
    double retryAfterSeconds = -1.0;
    /// Why no answer came, as the log line says it ("no answer: timed out"); never the body.
    std::string error;
    /// Lines for the log that the carrying gave (text, true for an error line); the client writes
    /// them on the main thread.
    std::vector<std::pair<std::string, bool>> notes;
  };

  /// Called with the reply of a request, once.
  using Done = std::function<void(Reply)>;

  virtual ~AnalyticsTransport() = default;

  /// Carries request and calls done with what came back: before it returns when the transport
  /// blocks (libcurl on the sender thread, the local file), or later on the main thread when the
  /// answer comes (fetch). At most one request is in flight at a time.
  virtual void Send(const Request& request, Done done) = 0;
  /// Asks a Send that blocks to give up soon (its reply then has status 0); any thread.
  virtual void Abort() {}
};

}  // namespace engine
