/*
 * Tests a typed key-value store with a binary encoding, and the atomic reading and writing of
 * whole files. One sample dictionary feeds most of the dictionary tests: its bytes are decoded
 * whole, cut short, mutated or set beside bad input, and the outcome is either an equal dictionary
 * or an error with a message. Results are checked with Ok before Value or Error is read. The file
 * tests look at replacement through a temporary file, and at what is left on disk when a step
 * fails.
 */
#include "engine/platform/binary_dictionary.h"
#include "engine/platform/atomic_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <random>

namespace {

using engine::AtomicFile;
using engine::BinaryDictionary;
using Bytes = std::vector<uint8_t>;
using platform_test::TempFolder;

// Holds values that are easy to lose on the way: the largest 64-bit integer, a negative one below
// the 32-bit range, 0.1, a float without a fraction, UTF-8 text, and bytes that include 0 and 255.
// The nested dictionary counts as one of the nine top-level keys, a number the round trip test
// checks.
BinaryDictionary Sample() {
  BinaryDictionary nested;
  nested.SetInt("depth", 2);
  nested.SetString("label", "inner");
  BinaryDictionary dictionary;
  dictionary.SetInt("level", 12);
  dictionary.SetInt("big", std::numeric_limits<int64_t>::max());
  dictionary.SetInt("negative", -40000000000);
  dictionary.SetFloat("ratio", 0.1);
  dictionary.SetFloat("whole", 3.0);
  dictionary.SetBool("sound", false);
  dictionary.SetString("name", "Cargo \xC3\xA9t\xC3\xA9");
  dictionary.SetBytes("blob", Bytes{0, 1, 2, 255});
  dictionary.SetDictionary("nested", nested);
  return dictionary;
}

TEST(BinaryDictionary, EveryTypeRoundTripsWithItsType) {
  BinaryDictionary original = Sample();
  auto decoded = BinaryDictionary::Decode(original.Encode());
  ASSERT_TRUE(decoded.Ok()) << decoded.Error();
  const BinaryDictionary& d = decoded.Value();
  EXPECT_TRUE(d == original);
  EXPECT_EQ(d.GetInt("level"), 12);
  EXPECT_EQ(d.GetInt("big"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(d.GetInt("negative"), -40000000000);
  // Compared without a tolerance: the encoding has to keep the double exactly, even for 0.1, which
  // has no exact binary form.
  EXPECT_EQ(d.GetFloat("ratio"), 0.1);
  EXPECT_EQ(d.GetFloat("whole"), 3.0);
  // 3.0 has no fraction and could come back as an integer, so the type is checked as well as the
  // value.
  EXPECT_EQ(d.TypeOf("whole"), BinaryDictionary::Type::Float);
  EXPECT_EQ(d.GetBool("sound"), false);
  EXPECT_EQ(d.GetString("name"), "Cargo \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(d.GetBytes("blob"), (Bytes{0, 1, 2, 255}));
  ASSERT_TRUE(d.GetDictionary("nested").has_value());
  EXPECT_EQ(d.GetDictionary("nested")->GetString("label"), "inner");
  EXPECT_EQ(d.Keys().size(), 9u);
}

TEST(BinaryDictionary, GettersRefuseTheWrongTypeAndMissingKeys) {
  BinaryDictionary d = Sample();
  // Numbers are not converted between integer and float; a mismatch gives an empty optional, the
  // same as a missing key.
  EXPECT_FALSE(d.GetInt("ratio").has_value());
  EXPECT_FALSE(d.GetFloat("level").has_value());
  EXPECT_FALSE(d.GetString("blob").has_value());
  EXPECT_FALSE(d.GetBool("missing").has_value());
  EXPECT_FALSE(d.TypeOf("missing").has_value());
  EXPECT_TRUE(d.Remove("level"));
  // Remove tells whether the key was there, so the second call returns false.
  EXPECT_FALSE(d.Remove("level"));
  EXPECT_FALSE(d.Has("level"));
}

TEST(BinaryDictionary, EncodingIsTheSameForTheSameContent) {
  BinaryDictionary a;
  a.SetInt("b", 1);
  a.SetInt("a", 2);
  BinaryDictionary b;
  b.SetInt("a", 2);
  b.SetInt("b", 1);
  // The two were filled in opposite order, so the bytes cannot depend on the order of insertion.
  EXPECT_EQ(a.Encode(), b.Encode());
}

Bytes Huge(std::initializer_list<uint8_t> head) {
  Bytes bytes(head);
  return bytes;
}

Bytes Nested(int depth) {
  Bytes bytes;
  // Three bytes per level and one at the end: depth 2 gives 7 bytes, and the 100000 used below
  // gives 300001.
  for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0xA1, 0x61, 'k'});
  bytes.push_back(0x01);
  return bytes;
}

TEST(BinaryDictionary, BrokenBytesAreErrorsThatSayWhat) {
  Bytes good = Sample().Encode();
  // A fixed seed makes the noise the same on each run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes noise(512);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  struct Case {
    const char* label;
    Bytes bytes;
    const char* mentions;
  };
  // Positions in the messages count from one. The huge map is 9 bytes long and fails at byte 9,
  // its last; the huge array is 12 bytes long and fails at byte 12. In the nested case 65 full
  // levels take 195 bytes, so byte 196 is the first byte of the sixty-sixth level. The other cases
  // ask just for a word or phrase of the message.
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2), "byte"},
      {"one byte short", Bytes(good.begin(), good.end() - 1), "byte"},
      {"random bytes", noise, "not a valid data file"},
      {"huge declared map", Huge({0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}),
       "at byte 9: declares"},
      {"huge declared array inside",
       Huge({0xA1, 0x61, 'a', 0x9B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       "at byte 12: declares"},
      {"huge declared text",
       Huge({0xA1, 0x61, 'a', 0x7B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}), "byte"},
      {"huge declared bytes",
       Huge({0xA1, 0x61, 'a', 0x5B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}), "byte"},
      {"nested too deep", Nested(100000), "at byte 196: nested deeper"},
      {"not a dictionary", Huge({0x83, 0x01, 0x02, 0x03}), "instead of a dictionary"},
      {"null value", Huge({0xA1, 0x61, 'a', 0xF6}), "cannot hold"},
      {"list value", Huge({0xA1, 0x61, 'a', 0x81, 0x01}), "cannot hold"},
      {"trailing bytes",
       [&] {
         // A copy, so the good bytes stay as they are; the lambda is called on the spot and its
         // result becomes the entry.
         Bytes b = good;
         b.push_back(0x00);
         return b;
       }(),
       "byte"},
      {"integer out of range",
       Huge({0xA1, 0x61, 'a', 0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The name passed here has to show up in the error, though the bytes come from memory.
    auto decoded = BinaryDictionary::Decode(c.bytes, "save.bin");
    ASSERT_FALSE(decoded.Ok());
    EXPECT_NE(decoded.Error().find("save.bin"), std::string::npos) << decoded.Error();
    EXPECT_NE(decoded.Error().find(c.mentions), std::string::npos) << decoded.Error();
  }
}

TEST(BinaryDictionary, NoPrefixOrMutationOfAGoodFileCrashes) {
  Bytes good = Sample().Encode();
  // Stops one short of the full size, since the whole encoding is valid; size 0 is the empty
  // input.
  for (size_t size = 0; size < good.size(); ++size) {
    auto decoded = BinaryDictionary::Decode(Bytes(good.begin(), good.begin() + size));
    EXPECT_FALSE(decoded.Ok()) << "prefix of " << size << " bytes decoded";
  }
  std::mt19937 random(11);
  int decodedCount = 0;
  for (int round = 0; round < 2000; ++round) {
    Bytes mutated = good;
    // One byte is set per round, starting from the good bytes again. The new value may equal the
    // old one, so a round can also decode the unchanged file.
    mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
    auto decoded = BinaryDictionary::Decode(mutated);
    // Some flips keep a valid file (a changed digit); those must give a dictionary that encodes
    // back to the same bytes.
    if (decoded.Ok()) {
      ++decodedCount;
      // Equality is checked between the dictionaries, after a second encode and decode.
      auto again = BinaryDictionary::Decode(decoded.Value().Encode());
      ASSERT_TRUE(again.Ok());
      EXPECT_TRUE(again.Value() == decoded.Value());
    }
  }
  // At least one mutation has to be refused; a Decode that accepted everything could pass the loop
  // above.
  EXPECT_LT(decodedCount, 2000);
}

TEST(BinaryDictionary, SaveAndLoadGoThroughTheDisk) {
  TempFolder temp;
  std::string path = temp.File("save.bin");
  BinaryDictionary original = Sample();
  auto saved = original.Save(path);
  ASSERT_TRUE(saved.Ok()) << saved.Error();
  auto loaded = BinaryDictionary::Load(path);
  ASSERT_TRUE(loaded.Ok()) << loaded.Error();
  EXPECT_TRUE(loaded.Value() == original);
}

TEST(BinaryDictionary, BrokenFilesOnDiskAreErrorsNamingTheFile) {
  TempFolder temp;
  Bytes good = Sample().Encode();
  struct Case {
    const char* label;
    Bytes bytes;
  };
  std::mt19937 random(3);
  Bytes noise(4096);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  const Case cases[] = {
      {"empty", {}},
      {"truncated", Bytes(good.begin(), good.begin() + 5)},
      {"random bytes", noise},
      {"huge declared length", {0xBB, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each label gives its own file name, so no case can read the bytes of another.
    std::string path = temp.File(std::string(c.label) + ".bin");
    // Written directly and not through Save, which would encode a valid dictionary.
    platform_test::WriteBytes(path, c.bytes);
    auto loaded = BinaryDictionary::Load(path);
    ASSERT_FALSE(loaded.Ok());
    EXPECT_NE(loaded.Error().find(path), std::string::npos) << loaded.Error();
  }
  auto missing = BinaryDictionary::Load(temp.File("missing.bin"));
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.Error().find("missing.bin"), std::string::npos);
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporary) {
  TempFolder temp;
  std::string path = temp.File("data.bin");
  ASSERT_TRUE(AtomicFile::Write(path, Bytes{1, 2, 3}).Ok());
  // Shorter than the first content, so a leftover third byte would show in the comparison below.
  ASSERT_TRUE(AtomicFile::Write(path, Bytes{4, 5}).Ok());
  auto read = AtomicFile::Read(path);
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(read.Value(), (Bytes{4, 5}));
  EXPECT_FALSE(std::filesystem::exists(AtomicFile::TemporaryPath(path)));
  EXPECT_EQ(platform_test::FilesStartingWith(temp.Path(), "").size(), 1u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileWhole) {
  TempFolder temp;
  std::string path = temp.File("data.bin");
  ASSERT_TRUE(AtomicFile::Write(path, Bytes{9, 9, 9}).Ok());
  // A folder where the temporary file must go makes the write fail before the old file is
  // touched.
  std::filesystem::create_directory(AtomicFile::TemporaryPath(path));
  // Fails while making the temporary, so the message has to name that file.
  auto failed = AtomicFile::Write(path, Bytes{1});
  ASSERT_FALSE(failed.Ok());
  EXPECT_NE(failed.Error().find(".data.bin.tmp"), std::string::npos) << failed.Error();
  // Read with the test helper, so this check does not depend on AtomicFile::Read.
  EXPECT_EQ(platform_test::ReadBytes(path), (Bytes{9, 9, 9}));
}

TEST(AtomicFile, AFailedRenameRemovesTheTemporary) {
  TempFolder temp;
  std::string path = temp.File("taken");
  // The target is a folder with something in it, which a file cannot be renamed over. The
  // temporary can still be written, so the failure comes at the last step, when there is a
  // temporary to remove.
  std::filesystem::create_directories(path + "/inside");
  auto failed = AtomicFile::Write(path, Bytes{1, 2});
  ASSERT_FALSE(failed.Ok());
  EXPECT_NE(failed.Error().find("cannot replace"), std::string::npos) << failed.Error();
  EXPECT_FALSE(std::filesystem::exists(AtomicFile::TemporaryPath(path)));
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

TEST(AtomicFile, ReadRefusesFilesAboveTheLimit) {
  TempFolder temp;
  std::string path = temp.File("big.bin");
  // The parentheses matter: Bytes(100, 7) is a hundred bytes of value 7, while braces would make
  // two bytes.
  ASSERT_TRUE(AtomicFile::Write(path, Bytes(100, 7)).Ok());
  auto read = AtomicFile::Read(path, 64);
  ASSERT_FALSE(read.Ok());
  EXPECT_NE(read.Error().find("100 bytes"), std::string::npos) << read.Error();
  // Write does not create missing parent folders; it fails with the path in the message.
  auto missing = AtomicFile::Write(temp.File("no/such/folder/file"), Bytes{1});
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.Error().find("no/such/folder"), std::string::npos) << missing.Error();
}

}  // namespace
