// libcurl is opened only when a request is made: a run without an endpoint never maps it. A
// process of its own, so that no other test has loaded it first.

#include "engine/platform/analytics.h"
#include "engine/platform/curl_library.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using engine::Analytics;
using engine::AnalyticsSettings;
using engine::CurlLibrary;
using platform_test::TempFolder;

bool MapsLibcurl() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/libcurl") != std::string::npos) return true;
  }
  return false;
}

TEST(CurlLibrary, IsLoadedOnlyOnceARequestIsMade) {
  ASSERT_FALSE(MapsLibcurl()) << "the test itself links libcurl";
  TempFolder temp;
  AnalyticsSettings settings;
  settings.dataDir = temp.Path();
  {
    Analytics local(settings);
    ASSERT_TRUE(local.LogEvent("e"));
    ASSERT_TRUE(local.WaitUntilDelivered(5.0));
  }
  EXPECT_FALSE(CurlLibrary::IsLoaded());
  EXPECT_FALSE(MapsLibcurl());

  // Nothing listens on port 9 of this machine: the request fails, after loading the library.
  settings.endpoint = "http://127.0.0.1:9";
  settings.retryBaseSeconds = 60.0;
  Analytics offline(settings);
  ASSERT_TRUE(offline.LogEvent("e"));
  offline.UploadEvents();
  for (int i = 0; i < 2000 && offline.GetStats().retries == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(offline.GetStats().retries, 1u);
  EXPECT_TRUE(CurlLibrary::IsLoaded());
  EXPECT_TRUE(MapsLibcurl());
  std::string error;
  EXPECT_NE(CurlLibrary::Get(error), nullptr) << error;
}

}  // namespace
