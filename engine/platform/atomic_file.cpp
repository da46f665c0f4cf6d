/*
 * Writes and reads whole files through POSIX calls and reports failures as Result values. Write
 * fills a temporary file beside the target, flushes and closes it, renames it over the target and
 * then flushes the folder; that order keeps a half-written file from appearing under the real
 * name. Once the temporary file is open, a failure up to and including the rename removes it. Read
 * applies its size limit both before and during reading.
 */
#include "engine/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

// Staying in the target's folder keeps both names on one filesystem, which rename needs to swap
// the file in one step: "save/a.dat" gives "save/.a.dat.tmp".
std::string AtomicFile::TemporaryPath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".tmp";
}

Result<bool> AtomicFile::Write(const std::string& path, const Bytes& bytes) {
  std::string temporary = TemporaryPath(path);
  // O_TRUNC clears what an interrupted earlier write may have left under this name.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("cannot create", temporary);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Built first, since close and unlink may change the errno that the message reads.
      Result<bool> failure = Fail("cannot write", temporary);
      ::close(fd);
      ::unlink(temporary.c_str());
      return failure;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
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
  // close can still report a write error; the descriptor is not closed a second time after it.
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result<Bytes>::Failure("cannot open '" + path + "': " + Reason());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    std::string reason = Reason();
    ::close(fd);
    return Result<Bytes>::Failure("cannot read '" + path + "': " + reason);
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
    // The file can grow after fstat, so the limit is tested again before each chunk is added: with
    // a limit of 100, 90 bytes held and 20 just read, it fails.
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
