#include "engine/platform/web/analytics_fetch_transport.h"

#include "engine/platform/analytics.h"

#include <emscripten/emscripten.h>

#include <map>
#include <utility>

namespace engine {
namespace {

struct Pending {
  const AnalyticsFetchTransport* owner = nullptr;
  AnalyticsTransport::Done done;
};

// The requests under way, by the id the page's fetch answers with.
std::map<int, Pending>& Requests() {
  static std::map<int, Pending> requests;
  return requests;
}

bool& PageHidden() {
  static bool hidden = false;
  return hidden;
}

AnalyticsTransport::Reply MakeReply(long status, double retryAfter) {
  AnalyticsTransport::Reply reply;
  reply.status = status;
  reply.retryAfterSeconds = retryAfter;
  if (status == 0) reply.error = "no answer";
  return reply;
}

// Starts a POST; returns 1 when a beacon took the batch (delivered as far as the page can know),
// 0 when a fetch is under way (its answer comes to cargoroad_web_analytics_reply), -1 when the
// request could not start.
// clang-format off
EM_JS(int, cargoroad_analytics_send, (int request, const char* url, const char* body, int hidden,
                                      double timeoutSeconds), {
  var target = UTF8ToString(url);
  var text = UTF8ToString(body);
  if (hidden && navigator.sendBeacon) {
    try {
      if (navigator.sendBeacon(target, new Blob([text], {type: "application/json"}))) return 1;
    } catch (e) {
    }
  }
  var headers = {"Content-Type": "application/json"};
  var controller = typeof AbortController !== "undefined" ? new AbortController() : null;
  var timer = controller ? setTimeout(function() { controller.abort(); }, timeoutSeconds * 1000) : 0;
  try {
    fetch(target, {method: "POST", headers: headers, body: text, keepalive: text.length < 60000,
                   signal: controller ? controller.signal : undefined})
      .then(function(response) {
        clearTimeout(timer);
        var after = response.headers.get("Retry-After");
        var seconds = after === null ? -1 : Number(after);
        if (after !== null && isNaN(seconds)) {
          var date = Date.parse(after);
          seconds = isNaN(date) ? -1 : Math.max(0, (date - Date.now()) / 1000);
        }
        _cargoroad_web_analytics_reply(request, response.status, seconds);
      })
      .catch(function() {
        clearTimeout(timer);
        _cargoroad_web_analytics_reply(request, 0, -1);
      });
  } catch (e) {
    return -1;
  }
  return 0;
});
// clang-format on

}  // namespace

AnalyticsFetchTransport::~AnalyticsFetchTransport() {
  auto& requests = Requests();
  for (auto it = requests.begin(); it != requests.end();) {
    it = it->second.owner == this ? requests.erase(it) : std::next(it);
  }
}

void AnalyticsFetchTransport::Send(const Request& request, Done done) {
  static int nextRequest = 1;
  const int id = nextRequest++;
  const int started = cargoroad_analytics_send(id, request.url.c_str(), request.body.c_str(),
                                               PageHidden() ? 1 : 0, request.timeoutSeconds);
  if (started != 0) {
    // A beacon is as far as a hidden page gets; a request that could not start is retried.
    done(MakeReply(started == 1 ? 200 : 0, -1.0));
    return;
  }
  Requests()[id] = Pending{this, std::move(done)};
}

}  // namespace engine

extern "C" {
/// The answer of a fetch started by the analytics client: status 0 when none came.
EMSCRIPTEN_KEEPALIVE void cargoroad_web_analytics_reply(int request, int status,
                                                        double retryAfter) {
  auto& requests = engine::Requests();
  auto found = requests.find(request);
  if (found == requests.end()) return;
  engine::AnalyticsTransport::Done done = std::move(found->second.done);
  requests.erase(found);
  done(engine::MakeReply(status, retryAfter));
}

/// The page went into or out of the background; a hidden page sends what is queued at once.
EMSCRIPTEN_KEEPALIVE void cargoroad_web_analytics_page_hidden(int hidden) {
  engine::PageHidden() = hidden != 0;
  if (hidden != 0) {
    if (engine::Analytics* client = engine::Analytics::TryShared()) {
      // The first pump sends (a beacon is taken at once and its events leave the queue); the
      // second writes what that logged before the page may be ended.
      client->UploadEvents();
      client->Pump();
      client->Pump();
    }
  }
}
}
