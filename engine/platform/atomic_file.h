#pragma once

#include "engine/base/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Whole-file reads and writes for saved data. A write goes to a temporary file in the same
/// folder, is flushed to the disk, renamed over the target and the folder is flushed, so that a
/// failed or interrupted write leaves the old content whole and a returned write survives a
/// power cut. Neither follows a symbolic link in the file's place (a link is refused as a damaged
/// file would be, and a write replaces the link itself, never what it points to). While
/// DataFolder::MemoryOnly() holds, writes go to memory, by path, for the process, and reads see
/// them over the disk's files, which are never changed.
class AtomicFile {
 public:
  using Bytes = std::vector<uint8_t>;

  /// Replaces path with bytes; a failure names the file and the system's reason, and leaves the
  /// old file untouched.
  static Result<bool> Write(const std::string& path, const Bytes& bytes);
  /// Reads the whole of path; files larger than maxBytes are refused rather than read.
  static Result<Bytes> Read(const std::string& path, size_t maxBytes = 64u << 20);
  /// True when path holds a file (a link counts: Read then says why it is refused).
  static bool Exists(const std::string& path);
  /// The temporary file a write of path goes through (a hidden file beside it).
  static std::string TemporaryPath(const std::string& path);
};

}  // namespace engine
