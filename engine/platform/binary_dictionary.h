#pragma once

#include "engine/base/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

/// A dictionary of text keys to typed values (integer, float, bool, text, bytes or a nested
/// dictionary), saved in a self-describing binary form (CBOR). Decoding outside bytes never
/// crashes: every fault comes back as an error that names the source and the byte offset.
class BinaryDictionary {
 public:
  using Bytes = std::vector<uint8_t>;
  /// The kinds of value a key can hold.
  enum class Type { Int, Float, Bool, String, Bytes, Dictionary };

  /// Deepest nesting of dictionaries a decode accepts.
  static constexpr int kMaxDepth = 64;

  /// Stores an integer under key, replacing what the key held.
  void SetInt(const std::string& key, int64_t value);
  /// Stores a float under key.
  void SetFloat(const std::string& key, double value);
  /// Stores a bool under key.
  void SetBool(const std::string& key, bool value);
  /// Stores a text under key.
  void SetString(const std::string& key, const std::string& value);
  /// Stores raw bytes under key.
  void SetBytes(const std::string& key, const Bytes& value);
  /// Stores a copy of a nested dictionary under key.
  void SetDictionary(const std::string& key, const BinaryDictionary& value);

  /// The integer under key, or none when the key is missing or holds another type.
  std::optional<int64_t> GetInt(const std::string& key) const;
  /// The float under key, or none when missing or of another type.
  std::optional<double> GetFloat(const std::string& key) const;
  /// The bool under key, or none when missing or of another type.
  std::optional<bool> GetBool(const std::string& key) const;
  /// The text under key, or none when missing or of another type.
  std::optional<std::string> GetString(const std::string& key) const;
  /// The bytes under key, or none when missing or of another type.
  std::optional<Bytes> GetBytes(const std::string& key) const;
  /// A copy of the dictionary under key, or none when missing or of another type.
  std::optional<BinaryDictionary> GetDictionary(const std::string& key) const;

  /// The type of the value under key, or none when the key is missing.
  std::optional<Type> TypeOf(const std::string& key) const;
  /// True when key holds a value.
  bool Has(const std::string& key) const { return _values.contains(key); }
  /// Removes key; returns whether it was there.
  bool Remove(const std::string& key);
  /// The keys in sorted order.
  std::vector<std::string> Keys() const;
  /// Number of keys.
  size_t Size() const { return _values.size(); }
  /// Same keys with the same typed values.
  bool operator==(const BinaryDictionary& other) const { return _values == other._values; }

  /// The binary form; the same dictionary always gives the same bytes.
  Bytes Encode() const;
  /// Reads a dictionary from bytes; label names the source in the error (a file path).
  static Result<BinaryDictionary> Decode(const Bytes& bytes, const std::string& label = "data");
  /// Writes the binary form to path atomically (see AtomicFile).
  Result<bool> Save(const std::string& path) const;
  /// Reads and decodes path; a missing, unreadable or broken file is an error naming it.
  static Result<BinaryDictionary> Load(const std::string& path);

 private:
  nlohmann::json _values = nlohmann::json::object();
};

}  // namespace engine
