/*
 * Opens libcurl at run time and fills a table of function pointers through which callers reach it.
 * Get runs Load under a once-flag, so one thread does the opening while others wait, and both the
 * table and a failure are kept for later calls. Load tries each library name, resolves the
 * symbols, then runs curl_global_init; the table is handed out only when all of that succeeds.
 */
#include "engine/platform/curl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace engine {
namespace {

// The soname of libcurl 7.x and 8.x; the plain name is a development symlink that players'
// machines may not have.
constexpr const char* kSonames[] = {"libcurl.so.4", "libcurl.so"};

// Atomic because IsLoaded reads it without passing through the once-flag in Get.
std::atomic<bool> g_loaded{false};

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function, std::string& error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    error = std::string("libcurl has no ") + name;
    return false;
  }
  // dlsym returns an untyped address, so the pointer's declared type must match libcurl's
  // prototype; nothing checks it here.
  function = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace

CurlLibrary* CurlLibrary::Load(std::string& error) {
  void* handle = nullptr;
  std::string why;
  for (const char* soname : kSonames) {
    // RTLD_NOW makes unresolved functions fail here rather than in the middle of a request;
    // RTLD_LOCAL keeps libcurl's symbols out of later libraries' lookups.
    handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
    const char* text = dlerror();
    // Keeps the first failure, so the reason reported is the one for libcurl.so.4 even when the
    // plain name fails too.
    if (why.empty() && text != nullptr) why = text;
  }
  if (handle == nullptr) {
    error = "cannot load libcurl (" + why + ")";
    return nullptr;
  }
  // Never closed: libcurl keeps global state for the life of the process.
  static CurlLibrary library;
  CURLcode (*globalInit)(long) = nullptr;
  // The chain stops at the first missing symbol, so error names that one. A libcurl without
  // curl_multi_poll is therefore refused as a whole.
  bool ok = Resolve(handle, "curl_global_init", globalInit, error) &&
            Resolve(handle, "curl_easy_init", library.easyInit, error) &&
            Resolve(handle, "curl_easy_setopt", library.easySetopt, error) &&
            Resolve(handle, "curl_easy_perform", library.easyPerform, error) &&
            Resolve(handle, "curl_easy_getinfo", library.easyGetinfo, error) &&
            Resolve(handle, "curl_easy_cleanup", library.easyCleanup, error) &&
            Resolve(handle, "curl_easy_strerror", library.easyStrerror, error) &&
            Resolve(handle, "curl_slist_append", library.slistAppend, error) &&
            Resolve(handle, "curl_slist_free_all", library.slistFreeAll, error) &&
            Resolve(handle, "curl_multi_init", library.multiInit, error) &&
            Resolve(handle, "curl_multi_add_handle", library.multiAddHandle, error) &&
            Resolve(handle, "curl_multi_remove_handle", library.multiRemoveHandle, error) &&
            Resolve(handle, "curl_multi_perform", library.multiPerform, error) &&
            Resolve(handle, "curl_multi_poll", library.multiPoll, error) &&
            Resolve(handle, "curl_multi_info_read", library.multiInfoRead, error) &&
            Resolve(handle, "curl_multi_cleanup", library.multiCleanup, error) &&
            Resolve(handle, "curl_multi_strerror", library.multiStrerror, error);
  if (!ok) return nullptr;
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    error = "libcurl failed to start";
    return nullptr;
  }
  g_loaded = true;
  return &library;
}

const CurlLibrary* CurlLibrary::Get(std::string& error) {
  static std::once_flag once;
  static CurlLibrary* library = nullptr;
  static std::string loadError;
  std::call_once(once, [] { library = Load(loadError); });
  // On success the caller's error is left untouched, so test the returned pointer, not the string.
  if (library == nullptr) error = loadError;
  return library;
}

bool CurlLibrary::IsLoaded() { return g_loaded.load(); }

}  // namespace engine
