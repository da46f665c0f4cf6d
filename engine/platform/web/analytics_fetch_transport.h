#pragma once

#include "engine/platform/analytics_transport.h"

namespace engine {

/// The browser's analytics transport: a batch goes to the endpoint with fetch, whose answer comes
/// back to the main thread between frames; while the page is hidden it goes with
/// navigator.sendBeacon, which outlives the page (the browser then owns its delivery, so a beacon
/// taken counts as delivered). The key travels in the body, so no preflight is needed for it.
class AnalyticsFetchTransport : public AnalyticsTransport {
 public:
  /// Forgets the request in flight: its late answer is dropped.
  ~AnalyticsFetchTransport() override;

  /// Starts the request; done is called when fetch answers (or at once for a beacon taken or a
  /// request that could not start). No answer reads "no answer".
  void Send(const Request& request, Done done) override;
};

}  // namespace engine
