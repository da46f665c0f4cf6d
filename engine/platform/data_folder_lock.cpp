#include "engine/platform/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace engine {

DataFolderLock::~DataFolderLock() { Release(); }

void DataFolderLock::Release() {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
}

DataFolderLock::Outcome DataFolderLock::Claim(const std::string& folder) {
  Release();
  _problem.clear();
  const std::string path = folder + "/" + kFileName;
  // O_NOFOLLOW: a link in the lock file's place is never written through. A folder that cannot
  // be written may still hold the file from an earlier run, which a reader can lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT)) {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    _problem = "cannot make '" + path + "': " + std::strerror(errno);
    _outcome = Outcome::Unavailable;
    return _outcome;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool busy = errno == EWOULDBLOCK;
    if (!busy) _problem = "cannot lock '" + path + "': " + std::strerror(errno);
    ::close(fd);
    _outcome = busy ? Outcome::InUse : Outcome::Unavailable;
    return _outcome;
  }
  _fd = fd;
  _outcome = Outcome::Held;
  return _outcome;
}

DataFolderLock::Outcome DataFolderLock::ClaimForProcess(const std::string& folder) {
  static std::mutex mutex;
  static DataFolderLock lock;
  static dev_t device = 0;
  static ino_t inode = 0;
  static bool claimed = false;
  std::lock_guard<std::mutex> guard(mutex);
  // The folder is known by what it is on the disk, so that two spellings of one path (a
  // trailing slash, a relative path) make one claim.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    lock.Release();
    claimed = false;
    return Outcome::Unavailable;
  }
  if (claimed && info.st_dev == device && info.st_ino == inode &&
      lock.Last() != Outcome::Unavailable) {
    return lock.Last();
  }
  device = info.st_dev;
  inode = info.st_ino;
  claimed = true;
  return lock.Claim(folder);
}

}  // namespace engine
