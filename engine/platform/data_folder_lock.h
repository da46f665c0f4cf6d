#pragma once

#include <string>

namespace engine {

/// The claim of one copy of the game on a data folder: an advisory lock (flock) on the file
/// cargoroad.lock in it, held while the claim lives and released by the system when the process
/// ends, killed or not. A second claim on the same folder, from another process or from this one,
/// finds it in use. The lock file is opened without following a link.
class DataFolderLock {
 public:
  /// The lock file's name in the data folder.
  static constexpr const char* kFileName = "cargoroad.lock";

  /// What a claim found.
  enum class Outcome {
    /// This claim holds the folder: its copy of the game writes there.
    Held,
    /// Another claim holds it: this copy must not write there.
    InUse,
    /// No lock could be made (a folder that cannot be written, a missing folder): nothing else
    /// can hold it either, so the copy goes on as if it held it.
    Unavailable,
  };

  /// Holds nothing.
  DataFolderLock() = default;
  /// Releases the lock.
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  /// Claims folder (releasing what this object held before); never waits.
  Outcome Claim(const std::string& folder);
  /// Releases the lock; safe to call twice.
  void Release();
  /// What the last Claim found.
  Outcome Last() const { return _outcome; }
  /// Why the last claim was Unavailable, else empty.
  const std::string& Problem() const { return _problem; }

  /// The process's own claim on folder: made on the first call for a folder and kept for the
  /// rest of the process (one data folder at a time: another folder releases the first). Every
  /// store of the data folder and the log file ask it before they write.
  static Outcome ClaimForProcess(const std::string& folder);

 private:
  int _fd = -1;
  Outcome _outcome = Outcome::Unavailable;
  std::string _problem;
};

}  // namespace engine
