#pragma once

#include "engine/platform/analytics_transport.h"

#include <cstddef>
#include <string>

namespace engine {

/// The analytics transport without an endpoint: each batch is appended to analytics.jsonl in the
/// data folder, one event a line, the same on every platform. The file is moved to
/// analytics.jsonl.1 once it would pass its size limit, and a last line left half written by a
/// killed run is cut off before the next append. Blocks until the batch is written.
class AnalyticsFileTransport : public AnalyticsTransport {
 public:
  /// Appends to dataDir's analytics.jsonl; maxFileBytes 0 lets it grow.
  AnalyticsFileTransport(std::string dataDir, size_t maxFileBytes);

  /// Appends the request's lines; status 200 once written, 0 with the reason otherwise.
  void Send(const Request& request, Done done) override;

 private:
  void CutTornLine(Reply& reply);
  void Rotate(size_t adding, Reply& reply);

  std::string _path;
  size_t _maxFileBytes = 0;
};

}  // namespace engine
