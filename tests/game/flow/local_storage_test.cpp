#include "game/flow/local_storage.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/binary_dictionary.h"
#include "engine/platform/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using game::LocalStorage;
using game::LocalStorageError;

// A fresh data folder for one test, removed with its content afterwards.
class LocalStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cargoroad-storage-XXXXXX").string();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    ASSERT_NE(mkdtemp(text.data()), nullptr);
    folder = text.data();
    engine::DataFolder::SetOverride(folder);
    LocalStorage::ResetForNewRun();
  }
  void TearDown() override {
    LocalStorage::ResetForNewRun();
    engine::DataFolder::SetOverride("");
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder, ignored);
  }
  std::string FilePath() const { return folder + "/data.dt"; }
  bool FileExists() const { return std::filesystem::exists(FilePath()); }
  // The file as the writer thread left it once every save so far is done.
  engine::BinaryDictionary ReadFile() const {
    engine::BackgroundWriter::Shared().Flush();
    auto loaded = engine::BinaryDictionary::Load(FilePath());
    EXPECT_TRUE(loaded) << loaded.Error();
    return loaded ? loaded.Value() : engine::BinaryDictionary();
  }
  void WriteBytes(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(FilePath(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  std::string folder;
};

TEST_F(LocalStorageTest, WithoutAFileDefaultsAreReadAndNothingIsWritten) {
  EXPECT_EQ(LocalStorage::StoredDataPath(), FilePath());
  EXPECT_EQ(LocalStorage::Gold(), 0);
  EXPECT_EQ(LocalStorage::Level(), 1);
  // A missing file counts as a successful load of nothing, unlike a broken one, after which
  // IsLoaded stays false.
  EXPECT_TRUE(LocalStorage::IsLoaded());
  EXPECT_FALSE(FileExists());
}

TEST_F(LocalStorageTest, LevelsAreStoredAndReadBackInTheNextRun) {
  struct Case {
    int stored;
    int reads;
  };
  // Only 0 is replaced on reading, by the default 1; the negative -3 comes back unchanged. The
  // cases share one file, so each overwrites the level of the one before.
  const std::vector<Case> cases = {{5, 5}, {0, 1}, {-3, -3}, {1, 1}, {INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.stored));
    LocalStorage::SetLevel(c.stored);
    EXPECT_EQ(ReadFile().GetInt("level"), c.stored);
    // This read is answered from memory; the same check after the reset goes through the file.
    EXPECT_EQ(LocalStorage::Level(), c.reads);
    LocalStorage::ResetForNewRun();
    EXPECT_EQ(LocalStorage::Level(), c.reads);
    EXPECT_EQ(ReadFile().GetInt("level"), c.stored);  // reading a 0 keeps the 0
  }
}

TEST_F(LocalStorageTest, DefaultsReadBeforeAChangeAreSavedWithIt) {
  // Reading a missing key puts its default into the held dictionary, which is why the next save
  // writes gold as well.
  EXPECT_EQ(LocalStorage::Gold(), 0);
  LocalStorage::SetLevel(2);
  const engine::BinaryDictionary file = ReadFile();
  EXPECT_EQ(file.Keys(), (std::vector<std::string>{"gold", "level"}));
  EXPECT_EQ(file.GetInt("gold"), 0);
  EXPECT_EQ(file.GetInt("level"), 2);
}

TEST_F(LocalStorageTest, GoldIsStoredAndEveryChangeRewritesTheFile) {
  LocalStorage::SetGold(150);
  EXPECT_EQ(ReadFile().GetInt("gold"), 150);
  // Level has not been read yet in this test, so no default for it has entered the dictionary.
  EXPECT_FALSE(ReadFile().Has("level"));
  LocalStorage::SetGold(-20);
  EXPECT_EQ(LocalStorage::Gold(), -20);
  LocalStorage::ResetForNewRun();
  EXPECT_EQ(LocalStorage::Gold(), -20);
  EXPECT_EQ(LocalStorage::Level(), 1);
}

TEST_F(LocalStorageTest, TheFileIsReadOncePerRun) {
  LocalStorage::SetLevel(4);
  LocalStorage::Flush();
  // Changed behind the class's back: the run keeps what it read.
  engine::BinaryDictionary other;
  other.SetInt("level", 9);
  ASSERT_TRUE(other.Save(FilePath()));
  EXPECT_EQ(LocalStorage::Level(), 4);
  LocalStorage::ResetForNewRun();
  EXPECT_EQ(LocalStorage::Level(), 9);
}

TEST_F(LocalStorageTest, AFileThatIsNotADictionaryOfIntegersFailsEveryAccess) {
  // The fixed seed makes the generator give the same 300 bytes on every run, so a failure can be
  // repeated.
  std::mt19937 generator(1234);
  std::vector<uint8_t> randomBytes(300);
  for (uint8_t& byte : randomBytes) byte = static_cast<uint8_t>(generator());
  engine::BinaryDictionary withText;
  withText.SetString("gold", "lots");
  engine::BinaryDictionary tooLarge;
  // 2^40 is 1099511627776, far above the 32-bit maximum of 2147483647. The shift needs a 64-bit
  // operand, because shifting an int that far is undefined.
  tooLarge.SetInt("level", int64_t{1} << 40);
  engine::BinaryDictionary withFloat;
  // Gold is a valid integer here and only level is wrong, yet Gold must throw too: the file is
  // accepted or refused as a whole.
  withFloat.SetInt("gold", 3);
  withFloat.SetFloat("level", 2.5);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"random bytes", randomBytes},         {"empty file", {}},
      {"a text value", withText.Encode()},   {"an integer beyond 32 bits", tooLarge.Encode()},
      {"a float value", withFloat.Encode()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case ended with a good file loaded; without this reset its values would still
    // be held and the broken file would not be read.
    LocalStorage::ResetForNewRun();
    WriteBytes(c.bytes);
    // The second pass shows that a failed load is not remembered as a finished one: every access
    // throws again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        (void)LocalStorage::Gold();
        ADD_FAILURE() << "Gold read a broken file";
      } catch (const LocalStorageError& error) {
        EXPECT_NE(std::string(error.what()).find(FilePath()), std::string::npos) << error.what();
      }
      EXPECT_THROW((void)LocalStorage::Level(), LocalStorageError);
      EXPECT_THROW(LocalStorage::SetLevel(3), LocalStorageError);
      EXPECT_FALSE(LocalStorage::IsLoaded());
    }
    // The broken file is left as it was, never overwritten by the failed change.
    std::ifstream in(FilePath(), std::ios::binary);
    std::vector<uint8_t> kept((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, c.bytes);
    // Each access reads the file again: once mended, the next one works.
    engine::BinaryDictionary good;
    good.SetInt("level", 6);
    ASSERT_TRUE(good.Save(FilePath()));
    EXPECT_EQ(LocalStorage::Level(), 6);
    std::filesystem::remove(FilePath());
  }
}

TEST_F(LocalStorageTest, AFailedSaveKeepsThePreviousFileAndTheValueInMemory) {
  LocalStorage::SetLevel(3);
  LocalStorage::SetGold(10);
  const engine::BinaryDictionary before = ReadFile();

  // A folder that refuses new files. Permission bits alone do not stop the superuser, so the
  // writer's temporary file is also blocked by a folder of that name.
  ASSERT_TRUE(std::filesystem::create_directory(engine::AtomicFile::TemporaryPath(FilePath())));
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  // The save runs on the writer thread: its failure reaches the caller at the next change or
  // flush, once, and the value stays in memory meanwhile.
  LocalStorage::SetLevel(8);
  EXPECT_EQ(LocalStorage::Level(), 8);
  try {
    LocalStorage::Flush();
    ADD_FAILURE() << "the save went through";
  } catch (const LocalStorageError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot save"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(FilePath()), std::string::npos) << error.what();
  }
  EXPECT_NO_THROW(LocalStorage::Flush());
  EXPECT_EQ(LocalStorage::Level(), 8);
  EXPECT_EQ(ReadFile(), before);
  // A change while the folder still refuses: the failure of its save comes with the next change.
  LocalStorage::SetGold(9);
  engine::BackgroundWriter::Shared().Flush();
  EXPECT_THROW(LocalStorage::SetGold(10), LocalStorageError);
  EXPECT_EQ(LocalStorage::Gold(), 10);
  EXPECT_EQ(ReadFile(), before);

  // Once the folder takes files again, the next change saves everything held in memory.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  std::filesystem::remove(engine::AtomicFile::TemporaryPath(FilePath()));
  // The save of 10 failed after the last report; this change tells it and saves everything.
  EXPECT_THROW(LocalStorage::SetGold(11), LocalStorageError);
  EXPECT_EQ(ReadFile().GetInt("level"), 8);
  EXPECT_EQ(ReadFile().GetInt("gold"), 11);
}

TEST_F(LocalStorageTest, NoDataFolderIsAnErrorThatNamesIt) {
  // A data folder below a plain file cannot be made.
  const std::string blocker = folder + "/plain-file";
  // The temporary stream closes at the end of the statement, so the file exists before the
  // override points below it.
  std::ofstream(blocker) << "x";
  engine::DataFolder::SetOverride(blocker + "/data");
  LocalStorage::ResetForNewRun();
  try {
    (void)LocalStorage::Gold();
    ADD_FAILURE() << "no error";
  } catch (const LocalStorageError& error) {
    EXPECT_NE(std::string(error.what()).find("plain-file"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(LocalStorage::IsLoaded());
}

}  // namespace
