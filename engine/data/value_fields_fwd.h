#pragma once

// What the header of a value read from files (a material, a primitive, an enumeration) needs of
// the field declarations: the builder's name and the names of enumerations, without the scene
// object that a component's header gets from engine/data/field_builder_fwd.h.
#include <array>
#include <string_view>

namespace engine::data {

/// Names of an enumeration's values, in value order from 0; specialise for enums used in files
/// (a `static const std::array<std::string_view, N>& Names()` beside `defined = true`).
template <class E>
struct EnumNames {
  static constexpr bool defined = false;
};

/// The builder a `static void DeclareFields(FieldBuilder<T>&)` receives: declared here so that a
/// header needs neither the field codecs nor the JSON library. The .cpp that defines
/// DeclareFields includes engine/data/field_codec.h.
template <class T>
class FieldBuilder;

}  // namespace engine::data
