/*
 * Checks how analytics settings are read from a data folder: each test makes its own temporary
 * folder, puts an analytics.json there, loads the settings and looks at both the fields and the
 * captured log. A refused file leaves the endpoint empty but still sets the data folder.
 */
#include "engine/platform/analytics_settings.h"
#include "engine/base/log.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using engine::AnalyticsSettings;
using platform_test::TempFolder;

TEST(AnalyticsSettingsFile, AFileTooLargeOrEndlessIsRefusedUnreadWithOneLine) {
  struct Case {
    const char* label;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"a device that never ends",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
      {"a file past the cap",
       [](const std::string& path) {
         // 2 << 20 is 2,097,152 spaces, put before the closing brace so that the text stays valid
         // JSON. An empty endpoint then comes from the size and not from a parse error.
         std::ofstream(path) << "{\"url\": \"https://example.org\"" << std::string(2 << 20, ' ')
                             << "}";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    c.make(folder.File("analytics.json"));
    engine::LogCapture log;
    AnalyticsSettings settings = AnalyticsSettings::FromDataFolder(folder.Path());
    EXPECT_EQ(settings.endpoint, "");
    EXPECT_EQ(settings.dataDir, folder.Path());
    // Stops the test on a wrong count, since the next check indexes the first line.
    ASSERT_EQ(log.ErrorCount(), 1) << "one line, naming the file";
    EXPECT_NE(log.Lines()[0].text.find("analytics.json"), std::string::npos) << log.Lines()[0].text;
  }
}

TEST(AnalyticsSettingsFile, ASmallFileIsRead) {
  TempFolder folder;
  std::ofstream(folder.File("analytics.json"))
      << R"({"url": "https://example.org", "key": "phc_x", "opt_out": true})";
  engine::LogCapture log;
  AnalyticsSettings settings = AnalyticsSettings::FromDataFolder(folder.Path());
  EXPECT_EQ(settings.endpoint, "https://example.org");
  EXPECT_EQ(settings.key, "phc_x");
  EXPECT_TRUE(settings.optOut);
  EXPECT_EQ(log.ErrorCount(), 0);
}

}  // namespace
