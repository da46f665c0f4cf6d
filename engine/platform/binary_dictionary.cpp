#include "engine/platform/binary_dictionary.h"

#include "engine/data/json_dom_sax.h"
#include "engine/platform/atomic_file.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

namespace engine {
namespace {

using Json = nlohmann::json;

// Walks the input for nlohmann's reader and leaves in *cursor how far the reader has got, so that
// faults found in the callbacks (which get no position) can name their byte offset too.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  CountingIterator(const uint8_t* at, const uint8_t** cursor) : _at(at), _cursor(cursor) {}
  char operator*() const { return static_cast<char>(*_at); }
  CountingIterator& operator++() {
    *_cursor = ++_at;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return _at == other._at; }
  bool operator!=(const CountingIterator& other) const { return _at != other._at; }

 private:
  const uint8_t* _at;
  const uint8_t** _cursor;
};

// Builds the document through nlohmann's own DOM builder, but stops on nesting deeper than the
// limit (the parser recurses per level and would run out of stack) and on a declared count of
// entries that the remaining bytes cannot hold (the builder would try to reserve it).
class GuardedSax : public data::JsonDomSax {
 public:
  GuardedSax(Json& root, const uint8_t* begin, size_t inputSize, const uint8_t* const* cursor)
      : JsonDomSax(root), _begin(begin), _inputSize(inputSize), _cursor(cursor) {}

  bool start_object(std::size_t count) { return Enter(count, 2) && _dom.start_object(count); }
  bool start_array(std::size_t count) { return Enter(count, 1) && _dom.start_array(count); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    _error = "at byte " + std::to_string(position) + ": " + error.what();
    return JsonDomSax::parse_error(position, token, error);
  }

  const std::string& Error() const { return _error; }

 private:
  bool Enter(std::size_t count, size_t bytesPerEntry) {
    // The same convention as the reader's own faults: the offset is the count of bytes read,
    // which ends with the header of the list or map at fault.
    auto at = [&] { return "at byte " + std::to_string(*_cursor - _begin) + ": "; };
    if (EnterNesting() > BinaryDictionary::kMaxDepth + 1) {
      _error =
          at() + "nested deeper than " + std::to_string(BinaryDictionary::kMaxDepth) + " levels";
      return false;
    }
    // An indefinite length comes as the largest size_t.
    if (count != std::numeric_limits<std::size_t>::max() && count > _inputSize / bytesPerEntry) {
      _error = at() + "declares " + std::to_string(count) + " entries but holds only " +
               std::to_string(_inputSize) + " bytes";
      return false;
    }
    return true;
  }

  const uint8_t* _begin;
  size_t _inputSize;
  const uint8_t* const* _cursor;
  std::string _error;
};

// Checks that every value is one of the dictionary's types and stores unsigned integers as
// signed ones, so that equal dictionaries compare equal whatever wrote them.
bool Normalise(Json& value, const std::string& path, std::string& error) {
  switch (value.type()) {
    case Json::value_t::object:
      for (auto& [key, child] : value.items()) {
        // path tells the reader of an error where the value sits: "name" inside "player" is
        // reported as "player/name". The first bad value ends the walk.
        if (!Normalise(child, path.empty() ? key : path + "/" + key, error)) return false;
      }
      return true;
    case Json::value_t::number_unsigned: {
      uint64_t number = value.get<uint64_t>();
      // The CBOR reader delivers non-negative integers as unsigned. 9223372036854775807 still fits
      // in int64_t; one more is refused instead of turning negative.
      if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        error = "the integer under '" + path + "' is out of range";
        return false;
      }
      value = static_cast<int64_t>(number);
      return true;
    }
    case Json::value_t::binary:
      // Subtypes are a CBOR tag feature the dictionary does not keep.
      value.get_binary().clear_subtype();
      return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_float:
    case Json::value_t::boolean:
    case Json::value_t::string:
      return true;
    // Arrays and nulls end up here: the parser builds them, but TypeOf has no type for them.
    default:
      error = "the value under '" + path + "' is a " + std::string(value.type_name()) +
              ", which a dictionary cannot hold";
      return false;
  }
}

}  // namespace

void BinaryDictionary::SetInt(const std::string& key, int64_t value) { _values[key] = value; }
void BinaryDictionary::SetFloat(const std::string& key, double value) { _values[key] = value; }
void BinaryDictionary::SetBool(const std::string& key, bool value) { _values[key] = value; }
void BinaryDictionary::SetString(const std::string& key, const std::string& value) {
  _values[key] = value;
}
void BinaryDictionary::SetBytes(const std::string& key, const Bytes& value) {
  // Json::binary marks the bytes as one binary value; a plain vector would become an array of
  // numbers, which Normalise refuses on loading.
  _values[key] = Json::binary(value);
}
// Stores a copy, so later changes to value do not reach this dictionary.
void BinaryDictionary::SetDictionary(const std::string& key, const BinaryDictionary& value) {
  _values[key] = value._values;
}

// Gives nothing both for a missing key and for a value of no dictionary type. The getters compare
// the result with the one type they accept, so a missing key does not get as far as their call of
// at, which would throw.
std::optional<BinaryDictionary::Type> BinaryDictionary::TypeOf(const std::string& key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  switch (it->type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return Type::Int;
    case Json::value_t::number_float:
      return Type::Float;
    case Json::value_t::boolean:
      return Type::Bool;
    case Json::value_t::string:
      return Type::String;
    case Json::value_t::binary:
      return Type::Bytes;
    case Json::value_t::object:
      return Type::Dictionary;
    default:
      return std::nullopt;
  }
}

// The type test rules out the library's silent number conversion: a stored 2.5 gives nothing here,
// not 2.
std::optional<int64_t> BinaryDictionary::GetInt(const std::string& key) const {
  if (TypeOf(key) != Type::Int) return std::nullopt;
  return _values.at(key).get<int64_t>();
}

// Integers are not widened: after SetInt with 3 this gives nothing, not 3.0.
std::optional<double> BinaryDictionary::GetFloat(const std::string& key) const {
  if (TypeOf(key) != Type::Float) return std::nullopt;
  return _values.at(key).get<double>();
}

std::optional<bool> BinaryDictionary::GetBool(const std::string& key) const {
  if (TypeOf(key) != Type::Bool) return std::nullopt;
  return _values.at(key).get<bool>();
}

std::optional<std::string> BinaryDictionary::GetString(const std::string& key) const {
  if (TypeOf(key) != Type::String) return std::nullopt;
  return _values.at(key).get<std::string>();
}

std::optional<BinaryDictionary::Bytes> BinaryDictionary::GetBytes(const std::string& key) const {
  if (TypeOf(key) != Type::Bytes) return std::nullopt;
  const auto& binary = _values.at(key).get_binary();
  return Bytes(binary.begin(), binary.end());
}

// Returns a copy; a change to it counts here only once it is put back with SetDictionary.
std::optional<BinaryDictionary> BinaryDictionary::GetDictionary(const std::string& key) const {
  if (TypeOf(key) != Type::Dictionary) return std::nullopt;
  BinaryDictionary nested;
  nested._values = _values.at(key);
  return nested;
}

bool BinaryDictionary::Remove(const std::string& key) { return _values.erase(key) > 0; }

std::vector<std::string> BinaryDictionary::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, value] : _values.items()) keys.push_back(key);
  return keys;
}

BinaryDictionary::Bytes BinaryDictionary::Encode() const { return Json::to_cbor(_values); }

Result<BinaryDictionary> BinaryDictionary::Decode(const Bytes& bytes, const std::string& label) {
  auto fail = [&](const std::string& what) {
    return Result<BinaryDictionary>::Failure("" + label + " is not a valid data file: " + what);
  };
  if (bytes.empty()) return fail("it is empty");
  Json root;
  std::string error;
  // nlohmann can still throw (or run out of memory) on hostile input even when asked not to;
  // nothing of it may escape.
  try {
    const uint8_t* cursor = bytes.data();
    GuardedSax sax(root, bytes.data(), bytes.size(), &cursor);
    CountingIterator first(bytes.data(), &cursor);
    CountingIterator last(bytes.data() + bytes.size(), &cursor);
    bool parsed = Json::sax_parse(first, last, &sax, Json::input_format_t::cbor, true);
    if (!parsed) return fail(sax.Error().empty() ? "it could not be read" : sax.Error());
  } catch (const std::bad_alloc&) {
    return fail("it declares more data than fits in memory");
  } catch (const std::exception& exception) {
    return fail(exception.what());
  } catch (...) {
    return fail("it could not be read");
  }
  if (!root.is_object()) {
    return fail("it holds a " + std::string(root.type_name()) + " instead of a dictionary");
  }
  if (!Normalise(root, "", error)) return fail(error);
  BinaryDictionary dictionary;
  dictionary._values = std::move(root);
  return dictionary;
}

Result<bool> BinaryDictionary::Save(const std::string& path) const {
  return AtomicFile::Write(path, Encode());
}

Result<BinaryDictionary> BinaryDictionary::Load(const std::string& path) {
  Result<Bytes> bytes = AtomicFile::Read(path);
  // AtomicFile's message already names the file, so it is passed on without a label.
  if (!bytes) return Result<BinaryDictionary>::Failure(bytes.Error());
  return Decode(bytes.Value(), "'" + path + "'");
}

}  // namespace engine
