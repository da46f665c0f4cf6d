#pragma once

#include <curl/curl.h>

#include <string>

namespace engine {

/// libcurl, opened with dlopen the first time a request is made. The game does not link it: its
/// Debian build pulls in TLS, Kerberos and LDAP, most of the shared libraries of the process, and
/// a run that sends nothing (no analytics endpoint, tests, headless replays) should not pay for
/// loading them at start-up.
class CurlLibrary {
 public:
  /// The loaded library with curl_global_init done, or nullptr with error set to why it could
  /// not be opened. Loads once per process; safe from any thread.
  static const CurlLibrary* Get(std::string& error);
  /// True once Get has loaded the library in this process.
  static bool IsLoaded();

  /// curl_easy_init.
  CURL* (*easyInit)() = nullptr;
  /// curl_easy_setopt.
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  /// curl_easy_perform.
  CURLcode (*easyPerform)(CURL*) = nullptr;
  /// curl_easy_getinfo.
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  /// curl_easy_cleanup.
  void (*easyCleanup)(CURL*) = nullptr;
  /// curl_easy_strerror.
  const char* (*easyStrerror)(CURLcode) = nullptr;
  /// curl_slist_append.
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  /// curl_slist_free_all.
  void (*slistFreeAll)(curl_slist*) = nullptr;
  /// curl_multi_init.
  CURLM* (*multiInit)() = nullptr;
  /// curl_multi_add_handle.
  CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
  /// curl_multi_remove_handle.
  CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
  /// curl_multi_perform.
  CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
  /// curl_multi_poll (libcurl 7.66 and later).
  CURLMcode (*multiPoll)(CURLM*, curl_waitfd*, unsigned int, int, int*) = nullptr;
  /// curl_multi_info_read.
  CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
  /// curl_multi_cleanup.
  CURLMcode (*multiCleanup)(CURLM*) = nullptr;
  /// curl_multi_strerror.
  const char* (*multiStrerror)(CURLMcode) = nullptr;

 private:
  CurlLibrary() = default;
  static CurlLibrary* Load(std::string& error);
};

}  // namespace engine
