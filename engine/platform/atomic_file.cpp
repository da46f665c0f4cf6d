#include "engine/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/data_folder.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace engine {
namespace {

std::string Reason() { return std::strerror(errno); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a.dat" lies in the root folder; cutting at position 0 would give an empty name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<bool> Fail(const std::string& what, const std::string& path) {
  return Result<bool>::Failure("" + what + " '" + path + "': " + Reason());
}

// The files of a process that keeps everything in memory.
struct MemoryFiles {
  std::mutex mutex;
  std::map<std::string, AtomicFile::Bytes> files;
};

MemoryFiles& Memory() {
  static MemoryFiles memory;
  return memory;
}

}  // namespace

bool AtomicFile::Exists(const std::string& path) {
  if (DataFolder::MemoryOnly()) {
    std::lock_guard<std::mutex> lock(Memory().mutex);
    if (Memory().files.count(path) > 0) return true;
  }
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Staying in the target's folder keeps both names on one filesystem, which rename needs to swap
// the file in one step: "save/a.dat" gives "save/.a.dat.tmp".
std::string AtomicFile::TemporaryPath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".tmp";
}

Result<bool> AtomicFile::Write(const std::string& path, const Bytes& bytes) {
  if (DataFolder::MemoryOnly()) {
    std::lock_guard<std::mutex> lock(Memory().mutex);
    Memory().files[path] = bytes;
    return true;
  }
  std::string temporary = TemporaryPath(path);
  // O_NOFOLLOW and O_EXCL: a link or a file left in the temporary file's place (by a killed
  // write, or planted) is removed, never written through.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(temporary.c_str());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd < 0) return Fail("cannot create", temporary);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      Result<bool> failure = Fail("cannot write", temporary);
      ::close(fd);
      ::unlink(temporary.c_str());
      return failure;
    }
    written += static_cast<size_t>(n);
  }
  // The data must be on the disk before the rename makes it the file, or a power cut could
  // leave the new name pointing at empty blocks.
  if (::fsync(fd) != 0) {
    Result<bool> failure = Fail("cannot flush", temporary);
    ::close(fd);
    ::unlink(temporary.c_str());
    return failure;
  }
  if (::close(fd) != 0) {
    Result<bool> failure = Fail("cannot close", temporary);
    ::unlink(temporary.c_str());
    return failure;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Result<bool> failure = Fail("cannot replace", path);
    ::unlink(temporary.c_str());
    return failure;
  }
  // The rename itself lives in the folder's entry list, which needs its own flush.
  std::string folder = FolderOf(path);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail("cannot open the folder", folder);
  int synced = ::fsync(dir);
  ::close(dir);
  if (synced != 0) return Fail("cannot flush the folder", folder);
  return true;
}

Result<AtomicFile::Bytes> AtomicFile::Read(const std::string& path, size_t maxBytes) {
  if (DataFolder::MemoryOnly()) {
    // Files written in memory; the disk's as they stand otherwise.
    std::lock_guard<std::mutex> lock(Memory().mutex);
    auto found = Memory().files.find(path);
    if (found != Memory().files.end()) return found->second;
  }
  // O_NONBLOCK: a pipe in the file's place must not stall the read; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) {
    return Result<Bytes>::Failure("'" + path + "' is a symbolic link, which is not followed");
  }
  if (fd < 0) return Result<Bytes>::Failure("cannot open '" + path + "': " + Reason());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    std::string reason = Reason();
    ::close(fd);
    return Result<Bytes>::Failure("cannot read '" + path + "': " + reason);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Result<Bytes>::Failure("'" + path + "' is not a plain file");
  }
  if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    ::close(fd);
    return Result<Bytes>::Failure("'" + path + "' is " + std::to_string(info.st_size) +
                                  " bytes, more than the " + std::to_string(maxBytes) +
                                  " a data file may have");
  }
  Bytes bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  uint8_t buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string reason = Reason();
      ::close(fd);
      return Result<Bytes>::Failure("cannot read '" + path + "': " + reason);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
      ::close(fd);
      return Result<Bytes>::Failure("'" + path + "' grew past " + std::to_string(maxBytes) +
                                    " bytes while being read");
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace engine
