#pragma once

// What a component's header needs of the field declarations, without the codecs or the JSON
// library: the scene object (whose header defines the component look-ups), the builder's name
// and the names of enumerations.
#include "engine/core/component_type.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/math/math.h"

#include <array>
#include <string_view>

namespace engine::data {

/// Names of an enumeration's values, in value order from 0; specialise for enums used in files
/// (a `static const std::array<std::string_view, N>& Names()` beside `defined = true`).
template <class E>
struct EnumNames {
  static constexpr bool defined = false;
};

/// The builder a component's `static void DeclareFields(FieldBuilder<T>&)` receives: declared
/// here so that a component's header needs neither the field codecs nor the JSON library. The
/// .cpp that defines DeclareFields includes engine/data/field_codec.h.
template <class T>
class FieldBuilder;

}  // namespace engine::data
