/*
 * Runs one blocking HttpPost on the calling thread and hands its outcome to the callback; the
 * error text is filled just when the status is 0.
 */
#include "engine/platform/analytics_curl_transport.h"

#include "engine/platform/http_post.h"

#include <utility>

namespace engine {

void AnalyticsCurlTransport::Send(const Request& request, Done done) {
  HttpPost::Reply posted =
      HttpPost::Post(request.url, request.body, request.timeoutSeconds, &_abort);
  Reply reply;
  reply.status = posted.status;
  reply.retryAfterSeconds = posted.retryAfterSeconds;
  if (posted.status == 0) reply.error = "no answer: " + posted.error;
  done(std::move(reply));
}

}  // namespace engine
