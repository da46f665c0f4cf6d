/*
 * Checks how the data folder is chosen from the command line override, the environment and the
 * home folder, and how it is created. Each test sets the variables it depends on through scoped
 * objects, so the result does not hang on the machine's own settings. The override is static state
 * shared by the whole process, so tests that set it also clear it.
 */
#include "engine/platform/data_folder.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using engine::DataFolder;
using platform_test::ScopedEnv;
using platform_test::TempFolder;

// One combination of sources and the folder it must give. A null field means that the source is
// not set.
struct ResolveCase {
  const char* label;
  const char* dataDir;
  const char* override;
  const char* xdg;
  const char* home;
  const char* expected;
};

TEST(DataFolder, ResolvesInTheDocumentedOrder) {
  // The first two sources are used exactly as given, while the XDG and home folders get a
  // subfolder added: /b/cli stays as it is, but /c/xdg becomes /c/xdg/cargoroad.
  const ResolveCase cases[] = {
      {"command line wins over all", "/a/env", "/b/cli", "/c/xdg", "/d/home", "/b/cli"},
      {"environment over XDG", "/a/env", nullptr, "/c/xdg", "/d/home", "/a/env"},
      {"command line over XDG", nullptr, "/b/cli", "/c/xdg", "/d/home", "/b/cli"},
      {"XDG over home", nullptr, nullptr, "/c/xdg", "/d/home", "/c/xdg/cargoroad"},
      {"relative XDG is ignored", nullptr, nullptr, "rel/xdg", "/d/home",
       "/d/home/.local/share/cargoroad"},
      {"home alone", nullptr, nullptr, nullptr, "/d/home", "/d/home/.local/share/cargoroad"},
      {"empty environment counts as unset", "", "", "", "/d/home",
       "/d/home/.local/share/cargoroad"},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.label);
    // These live for one pass of the loop, so each case sets up its own environment.
    ScopedEnv dataDir("CARGOROAD_DATA_DIR", c.dataDir);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    DataFolder::SetOverride(c.override == nullptr ? "" : c.override);
    auto resolved = DataFolder::Resolve();
    ASSERT_TRUE(resolved.Ok()) << resolved.Error();
    EXPECT_EQ(resolved.Value(), c.expected);
  }
  // Keeps the last override from reaching later tests in the same process.
  DataFolder::SetOverride("");
}

TEST(DataFolder, NothingSetIsAClearError) {
  ScopedEnv dataDir("CARGOROAD_DATA_DIR", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  DataFolder::SetOverride("");
  auto resolved = DataFolder::Resolve();
  ASSERT_FALSE(resolved.Ok());
  EXPECT_NE(resolved.Error().find("--data-dir"), std::string::npos) << resolved.Error();
}

TEST(DataFolder, IsCreatedWithItsParentsOnFirstUse) {
  TempFolder temp;
  std::string nested = temp.File("one/two/cargoroad");
  ScopedEnv dataDir("CARGOROAD_DATA_DIR", nested.c_str());
  // Asking for a file path is enough to create the folder and its missing parents.
  auto file = DataFolder::File("prefs.sqlite3");
  ASSERT_TRUE(file.Ok()) << file.Error();
  EXPECT_EQ(file.Value(), nested + "/prefs.sqlite3");
  EXPECT_TRUE(std::filesystem::is_directory(nested));
}

TEST(DataFolder, AFileInTheWayIsAnErrorNamingTheFolder) {
  TempFolder temp;
  std::string blocker = temp.File("blocker");
  // The unnamed stream closes at the end of this statement, so the file is on disk before the
  // folder is asked for. No folder can be created below a regular file, whatever rights the test
  // runs with.
  std::ofstream(blocker) << "not a folder";
  std::string wanted = blocker + "/cargoroad";
  ScopedEnv dataDir("CARGOROAD_DATA_DIR", wanted.c_str());
  auto path = DataFolder::Path();
  ASSERT_FALSE(path.Ok());
  EXPECT_NE(path.Error().find(wanted), std::string::npos) << path.Error();
}

}  // namespace
