// The desktop's analytics backends: the queue in SQLite, batches over libcurl on a sender thread.
#include "engine/platform/analytics.h"
#include "engine/platform/analytics_curl_transport.h"
#include "engine/platform/analytics_sqlite_queue.h"

namespace engine {

Analytics::Backends Analytics::PlatformBackends(const AnalyticsSettings& settings) {
  Backends backends;
  if (!settings.dataDir.empty()) {
    backends.store = std::make_unique<AnalyticsSqliteQueue>(settings.dataDir);
  }
  if (!settings.endpoint.empty()) backends.transport = std::make_unique<AnalyticsCurlTransport>();
  backends.senderThread = true;
  return backends;
}

}  // namespace engine
