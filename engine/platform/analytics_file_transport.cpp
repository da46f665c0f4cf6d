#include "engine/platform/analytics_file_transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace engine {

AnalyticsFileTransport::AnalyticsFileTransport(std::string dataDir, size_t maxFileBytes)
    : _path(std::move(dataDir) + "/analytics.jsonl"), _maxFileBytes(maxFileBytes) {}

void AnalyticsFileTransport::Send(const Request& request, Done done) {
  Reply reply;
  std::string text;
  for (const std::string& line : request.lines) text += line + "\n";
  CutTornLine(reply);
  Rotate(text.size(), reply);
  int fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    reply.error = "cannot open '" + _path + "'";
    done(std::move(reply));
    return;
  }
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      reply.error = "cannot write '" + _path + "'";
      ::close(fd);
      done(std::move(reply));
      return;
    }
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  reply.status = 200;
  done(std::move(reply));
}

void AnalyticsFileTransport::Rotate(size_t adding, Reply& reply) {
  struct stat info {};
  if (_maxFileBytes == 0 || ::stat(_path.c_str(), &info) != 0) return;
  size_t size = static_cast<size_t>(info.st_size);
  if (size == 0 || size + adding <= _maxFileBytes) return;
  // One older file is kept beside the current one, as a log rotation does: the two stay near
  // twice the limit however long the game runs without an endpoint.
  std::string older = _path + ".1";
  if (std::rename(_path.c_str(), older.c_str()) != 0) {
    reply.notes.emplace_back(
        "[analytics] cannot move '" + _path + "' to '" + older + "'; it keeps growing", true);
    return;
  }
  reply.notes.emplace_back("[analytics] '" + _path + "' reached " + std::to_string(size) +
                               " bytes; moved it to '" + older + "'",
                           false);
}

void AnalyticsFileTransport::CutTornLine(Reply& reply) {
  // A process killed inside its append can leave the last event half written: Linux may end a
  // write early, between pages, when a fatal signal arrives. That batch had not been removed
  // from the queue, so it is written again whole; only the fragment goes, so that the next line
  // does not run on from it.
  int fd = ::open(_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  char last = '\n';
  if (::fstat(fd, &info) != 0 || info.st_size == 0 ||
      ::pread(fd, &last, 1, info.st_size - 1) != 1 || last == '\n') {
    ::close(fd);
    return;
  }
  off_t keep = 0;
  bool readable = true;
  char buffer[4096];
  for (off_t end = info.st_size - 1; end > 0 && keep == 0;) {
    off_t start = std::max<off_t>(0, end - static_cast<off_t>(sizeof(buffer)));
    size_t count = static_cast<size_t>(end - start);
    if (::pread(fd, buffer, count, start) != static_cast<ssize_t>(count)) {
      readable = false;
      break;
    }
    for (size_t i = count; i > 0; --i) {
      if (buffer[i - 1] == '\n') {
        keep = start + static_cast<off_t>(i);
        break;
      }
    }
    end = start;
  }
  bool cut = readable && ::ftruncate(fd, keep) == 0;
  ::close(fd);
  if (!cut) {
    reply.notes.emplace_back("[analytics] '" + _path +
                                 "' ends in a part of a line that cannot be cut off; the next " +
                                 "event runs on from it",
                             true);
    return;
  }
  reply.notes.emplace_back(
      "[analytics] '" + _path + "' ended in a part of a line (" +
          std::to_string(static_cast<long long>(info.st_size - keep)) +
          " bytes), left by a run that stopped while writing it; cut it off, its events are " +
          "written again",
      false);
}

}  // namespace engine
