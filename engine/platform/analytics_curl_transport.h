#pragma once

#include "engine/platform/analytics_transport.h"

#include <atomic>

namespace engine {

/// The desktop's analytics transport: one POST per batch over libcurl (HttpPost), blocking on the
/// client's sender thread. Abort ends a request in flight within a few tens of milliseconds,
/// also one to a server that accepted it and never answers.
class AnalyticsCurlTransport : public AnalyticsTransport {
 public:
  /// Posts the body and answers before it returns; no answer reads "no answer: <why>".
  void Send(const Request& request, Done done) override;
  void Abort() override { _abort = true; }

 private:
  std::atomic<bool> _abort{false};
};

}  // namespace engine
