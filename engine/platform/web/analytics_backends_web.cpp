// The browser's analytics backends: the queue in a file of the data folder, batches with fetch
// (or a beacon), sent from Pump on the main thread, since the page has no threads.
#include "engine/platform/analytics.h"
#include "engine/platform/web/analytics_fetch_transport.h"
#include "engine/platform/web/analytics_file_queue.h"

namespace engine {

Analytics::Backends Analytics::PlatformBackends(const AnalyticsSettings& settings) {
  Backends backends;
  if (!settings.dataDir.empty()) {
    backends.store = std::make_unique<AnalyticsFileQueue>(settings.dataDir);
  }
  if (!settings.endpoint.empty()) backends.transport = std::make_unique<AnalyticsFetchTransport>();
  backends.senderThread = false;
  return backends;
}

}  // namespace engine
