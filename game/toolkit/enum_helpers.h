#pragma once

#include "engine/base/random.h"
#include "engine/data/value_fields_fwd.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Enumerators double as text keys: the name of an enumerator is the scene, tag, sound or animation
// state it stands for. C++ has no reflection, so every such enumeration lists its names, in value
// order from 0, in a specialisation of engine::data::EnumNames (the same list that scene files use
// for enum fields). The helpers below read that list.

namespace game {

namespace Utils {

/// Layer names of the toolkit. The name text is the key.
enum class Layers : int32_t { Table = 0 };
/// Tags of the toolkit. VFXcollector is the parent of pick-up effects.
enum class Tags : int32_t { VFXcollector = 0 };
/// Scene names of the toolkit. StartMenuScene is the scene of the start menu.
enum class Scenes : int32_t { StartMenuScene = 0, Game = 1 };

}  // namespace Utils
}  // namespace game

namespace engine::data {

/// Names of the toolkit's layers.
template <>
struct EnumNames<game::Utils::Layers> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 1>& Names() {
    static const std::array<std::string_view, 1> names = {"Table"};
    return names;
  }
};

/// Names of the toolkit's tags.
template <>
struct EnumNames<game::Utils::Tags> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 1>& Names() {
    static const std::array<std::string_view, 1> names = {"VFXcollector"};
    return names;
  }
};

/// Names of the toolkit's scenes.
template <>
struct EnumNames<game::Utils::Scenes> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 2>& Names() {
    static const std::array<std::string_view, 2> names = {"StartMenuScene", "Game"};
    return names;
  }
};

}  // namespace engine::data

namespace game {

/// True when E is an enumeration whose names are listed in engine::data::EnumNames.
template <class E>
inline constexpr bool kHasEnumNames = [] {
  if constexpr (std::is_enum_v<E>) {
    return engine::data::EnumNames<E>::defined;
  } else {
    return false;
  }
}();

/// The text of an enumerator's name; the empty text for a value without a name.
template <class E>
std::string EnumName(E value) {
  static_assert(kHasEnumNames<E>, "specialise engine::data::EnumNames for this enumeration");
  const auto& names = engine::data::EnumNames<E>::Names();
  const auto index = static_cast<long long>(value);
  if (index < 0 || index >= static_cast<long long>(names.size())) return std::string();
  return std::string(names[static_cast<size_t>(index)]);
}

namespace Utils {

namespace detail {
/// Every declared value of T in ascending order; throws std::invalid_argument when T is not an
/// enumeration type.
template <class T>
std::vector<T> GetEnumValues() {
  if constexpr (!std::is_enum_v<T>) {
    throw std::invalid_argument("Type provided must be an Enum.");
  } else {
    static_assert(kHasEnumNames<T>, "specialise engine::data::EnumNames for this enumeration");
    const auto& names = engine::data::EnumNames<T>::Names();
    std::vector<T> values;
    values.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) values.push_back(static_cast<T>(i));
    return values;
  }
}
}  // namespace detail

/// One enumerator of T drawn with engine::Random, each equally likely. Throws
/// std::invalid_argument when T is not an enumeration type.
template <class T>
T GetRandomEnumValue();

}  // namespace Utils

/// Text to enumerator, by the names of engine::data::EnumNames; letter case counts.
class REnum {
 public:
  /// The enumerator of T named by value; throws std::invalid_argument for a text that names
  /// none, an empty text or a missing (null) text.
  template <class T>
  static T Parse(const char* value) {
    if (value == nullptr)
      throw std::invalid_argument("Value is missing; cannot parse it as an enumerator.");
    return Parse<T>(std::string_view(value));
  }
  /// The enumerator of T named by value; throws std::invalid_argument when none is.
  template <class T>
  static T Parse(std::string_view value) {
    static_assert(kHasEnumNames<T>, "specialise engine::data::EnumNames for this enumeration");
    if (value.empty())
      throw std::invalid_argument("Value is empty; cannot parse it as an enumerator.");
    const auto& names = engine::data::EnumNames<T>::Names();
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == value) return static_cast<T>(i);
    }
    throw std::invalid_argument("Requested value '" + std::string(value) +
                                "' was not found among the enumerator names.");
  }
  /// The enumerator of T named by value, or defaultValue on any failure (no match, empty or
  /// missing text).
  template <class T>
  static T Parse(const char* value, T defaultValue) {
    if (value == nullptr) return defaultValue;
    return Parse<T>(std::string_view(value), defaultValue);
  }
  /// The enumerator of T named by value, or defaultValue when none is.
  template <class T>
  static T Parse(std::string_view value, T defaultValue) {
    try {
      return Parse<T>(value);
    } catch (const std::invalid_argument&) {
      return defaultValue;
    }
  }
};

template <class T>
T Utils::GetRandomEnumValue() {
  const std::vector<T> values = detail::GetEnumValues<T>();
  if constexpr (std::is_enum_v<T>) {
    std::vector<std::string> names;
    names.reserve(values.size());
    for (T value : values) names.push_back(EnumName(value));
    const int i = engine::Random::Range(0, static_cast<int>(names.size()));
    return REnum::Parse<T>(std::string_view(names[static_cast<size_t>(i)]));
  } else {
    return T{};
  }
}

}  // namespace game
