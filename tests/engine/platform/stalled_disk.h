#pragma once

// SQLite's default file layer with a gate on every flush, as a busy or dying disk behaves: while
// the gate is shut, xSync of every file opened through the layer waits until it opens again; the
// rest (reads, writes, locks, the journal's shared memory) goes straight to the default layer.
// The layer is made once per process and never destroyed, since a connection opened through it
// may still be inside a flush when its test ends.

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform_test {

class StalledDisk {
 public:
  /// The process's layer; Install makes it SQLite's default.
  static StalledDisk& Get() {
    static StalledDisk* disk = new StalledDisk();
    return *disk;
  }

  /// Makes the layer the default for the databases opened from now on.
  void Install() { sqlite3_vfs_register(&_vfs, 1); }
  /// Puts the previous default back; connections opened through the layer keep it.
  void Uninstall() { sqlite3_vfs_register(_base, 1); }
  /// Shuts the gate: every flush from now on waits.
  void Stall() {
    std::lock_guard<std::mutex> lock(_mutex);
    _stalled = true;
  }
  /// Opens the gate: the flushes that wait go on.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stalled = false;
    }
    _changed.notify_all();
  }
  /// Waits until some flush waits at the gate; false when none came within timeout.
  bool WaitForAStalledFlush(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _waiting > 0; });
  }

 private:
  // A file of the layer: the default layer's file follows it in the same allocation.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };

  StalledDisk() {
    _base = sqlite3_vfs_find(nullptr);
    _vfs = *_base;
    _vfs.zName = "cargoroad-stalled-disk";
    _vfs.pAppData = _base;
    _vfs.szOsFile = static_cast<int>(sizeof(File)) + _base->szOsFile;
    _vfs.xOpen = &Open;
    _methods.iVersion = 3;
    _methods.xClose = [](sqlite3_file* f) {
      int code = Real(f)->pMethods->xClose(Real(f));
      f->pMethods = nullptr;
      return code;
    };
    _methods.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
      return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
    };
    _methods.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
      return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
    };
    _methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      return Real(f)->pMethods->xTruncate(Real(f), size);
    };
    _methods.xSync = [](sqlite3_file* f, int flags) {
      Get().Gate();
      return Real(f)->pMethods->xSync(Real(f), flags);
    };
    _methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
      return Real(f)->pMethods->xFileSize(Real(f), size);
    };
    _methods.xLock = [](sqlite3_file* f, int level) {
      return Real(f)->pMethods->xLock(Real(f), level);
    };
    _methods.xUnlock = [](sqlite3_file* f, int level) {
      return Real(f)->pMethods->xUnlock(Real(f), level);
    };
    _methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
    };
    _methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    };
    _methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    _methods.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    _methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
    };
    _methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
      return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    };
    _methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    _methods.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
      return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
    };
    _methods.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
      return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
    };
    _methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
      return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
    };
  }

  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->real->pMethods = nullptr;
    int code = base->xOpen(base, name, file->real, flags, outFlags);
    // SQLite closes a file whose methods are set, also after a failed open.
    file->base.pMethods = file->real->pMethods != nullptr ? &Get()._methods : nullptr;
    return code;
  }

  void Gate() {
    std::unique_lock<std::mutex> lock(_mutex);
    ++_waiting;
    _changed.notify_all();
    _changed.wait(lock, [&] { return !_stalled; });
    --_waiting;
  }

  sqlite3_vfs* _base = nullptr;
  sqlite3_vfs _vfs{};
  sqlite3_io_methods _methods{};
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _stalled = false;
  int _waiting = 0;
};

}  // namespace platform_test
