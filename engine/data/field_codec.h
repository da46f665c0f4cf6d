#pragma once

#include "engine/core/component_type.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/data/read_context.h"
#include "engine/math/math.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace engine::data {

/// One serialized field of a class: how to read it from a file and fix its references in a copy.
struct FieldInfo {
  std::string name;
  std::function<bool(void* object, const Json& value, ReadContext& ctx)> read;
  std::function<void(void* object, const RefRemap& remap)> remap;
};
using FieldList = std::vector<FieldInfo>;

namespace detail {
template <class T, class = void>
struct HasDeclareFields : std::false_type {};
template <class T>
struct HasDeclareFields<T,
                        std::void_t<decltype(T::DeclareFields(std::declval<FieldBuilder<T>&>()))>>
    : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

/// True when value is finite and within max either side: a decimal field's type can hold it.
inline bool FitsDecimal(double value, double max) {
  return std::isfinite(value) && value >= -max && value <= max;
}
/// The error of a number past a decimal field's range, naming the number as written.
std::string OutOfRangeText(const Json& value);
std::string JsonTypeName(const Json& value);
bool ReadFloats(const Json& value, float* out, int count, ReadContext& ctx);
bool ReadColor(const Json& value, Color& out, ReadContext& ctx);
SceneObject* ResolveRef(const ObjectRefSpec& refSpec, ReadContext& ctx);
Component* FindComponentByName(SceneObject& object, const std::string& typeName);
// The reads of plain values and the looks into lists and objects, out of line so that this header
// needs only the declarations of the JSON library.
bool ReadBool(const Json& v, bool& out, ReadContext& ctx);
/// Whole numbers, for every integer type but bool.
template <class T>
bool ReadWhole(const Json& v, T& out, ReadContext& ctx);
/// Decimal numbers: float, double and long double.
template <class T>
bool ReadDecimal(const Json& v, T& out, ReadContext& ctx);
bool ReadText(const Json& v, std::string& out, ReadContext& ctx);
bool IsNull(const Json& v);
bool IsText(const Json& v);
/// The text of a string value.
const std::string& TextOf(const Json& v);
bool IsList(const Json& v);
size_t ListSize(const Json& v);
const Json& ListItem(const Json& v, size_t index);
bool IsObject(const Json& v);
}  // namespace detail

/// Reads and remaps one value type. Specialised by kind below.
template <class T, class = void>
struct FieldCodec;

/// The field list of a struct or component type T that declares `static void
/// DeclareFields(FieldBuilder<T>&)`.
template <class T>
const FieldList& FieldsOf();

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_same_v<T, bool>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx) {
    return detail::ReadBool(v, out, ctx);
  }
  static void Remap(T&, const RefRemap&) {}
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx) {
    return detail::ReadWhole(v, out, ctx);
  }
  static void Remap(T&, const RefRemap&) {}
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx) {
    return detail::ReadDecimal(v, out, ctx);
  }
  static void Remap(T&, const RefRemap&) {}
};

template <>
struct FieldCodec<std::string> {
  static bool Read(const Json& v, std::string& out, ReadContext& ctx) {
    return detail::ReadText(v, out, ctx);
  }
  static void Remap(std::string&, const RefRemap&) {}
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> ||
                                      std::is_same_v<T, Vec4>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx) {
    return detail::ReadFloats(v, &out.x, T::length(), ctx);
  }
  static void Remap(T&, const RefRemap&) {}
};

/// Rotations are written as Euler degrees [x, y, z].
template <>
struct FieldCodec<Quat> {
  static bool Read(const Json& v, Quat& out, ReadContext& ctx) {
    Vec3 euler;
    if (!detail::ReadFloats(v, &euler.x, 3, ctx)) return false;
    out = math::Euler(euler);
    return true;
  }
  static void Remap(Quat&, const RefRemap&) {}
};

/// Colours are [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
  static bool Read(const Json& v, Color& out, ReadContext& ctx) {
    return detail::ReadColor(v, out, ctx);
  }
  static void Remap(Color&, const RefRemap&) {}
};

/// Enumerations are written by the name of their value.
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static bool Read(const Json& v, E& out, ReadContext& ctx) {
    static_assert(EnumNames<E>::defined, "specialise EnumNames for enums used in files");
    const auto& names = EnumNames<E>::Names();
    if (detail::IsText(v)) {
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == detail::TextOf(v)) {
          out = static_cast<E>(i);
          return true;
        }
      }
      std::string known;
      for (const auto& name : names) known += (known.empty() ? "" : ", ") + std::string(name);
      return ctx.Fail("unknown value \"" + detail::TextOf(v) + "\" (known: " + known + ")");
    }
    return ctx.Fail("expected the name of a value, found " + detail::JsonTypeName(v));
  }
  static void Remap(E&, const RefRemap&) {}
};

/// References: see ParseRefSpec for the forms. Resolved once every object of the file exists.
template <class T>
struct FieldCodec<Ref<T>> {
  static bool Read(const Json& v, Ref<T>& out, ReadContext& ctx) {
    std::optional<ObjectRefSpec> refSpec;
    if (!ParseRefSpec(v, refSpec, ctx)) return false;
    out = nullptr;
    if (!refSpec) return true;
    Ref<T>* target = &out;
    ctx.Defer([refSpec = *refSpec, target](ReadContext& c) {
      SceneObject* object = detail::ResolveRef(refSpec, c);
      if (object == nullptr) return false;
      if constexpr (std::is_same_v<T, SceneObject>) {
        *target = object;
        return true;
      } else if constexpr (std::is_same_v<T, Transform>) {
        *target = &object->GetTransform();
        return true;
      } else {
        static_assert(std::is_base_of_v<Component, T>, "references point at objects or components");
        T* component = nullptr;
        if (!refSpec.component.empty()) {
          component = dynamic_cast<T*>(detail::FindComponentByName(*object, refSpec.component));
        } else {
          component = object->GetComponent<T>();
        }
        if (component == nullptr) {
          // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, wrongly) about "'" + text.
          std::string message = "'";
          message.append(object->Path()).append("' has no component ");
          message.append(refSpec.component.empty() ? std::string("of the referenced type")
                                                   : refSpec.component);
          return c.Fail(message);
        }
        *target = component;
        return true;
      }
    });
    return true;
  }
  static void Remap(Ref<T>& ref, const RefRemap& remap) { remap.Apply(ref); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static bool Read(const Json& v, std::vector<T>& out, ReadContext& ctx) {
    if (!detail::IsList(v)) return ctx.Fail("expected a list, found " + detail::JsonTypeName(v));
    // Sized once: deferred reference fixes hold addresses of the elements.
    out.clear();
    out.resize(detail::ListSize(v));
    std::string field = ctx.field;
    for (size_t i = 0; i < out.size(); ++i) {
      ctx.field = field + "[" + std::to_string(i) + "]";
      if (!FieldCodec<T>::Read(detail::ListItem(v, i), out[i], ctx)) return false;
    }
    ctx.field = field;
    return true;
  }
  static void Remap(std::vector<T>& values, const RefRemap& remap) {
    for (T& value : values) FieldCodec<T>::Remap(value, remap);
  }
};

/// Structs that declare their fields read from a JSON object.
template <class T>
struct FieldCodec<
    T, std::enable_if_t<detail::HasDeclareFields<T>::value && !std::is_base_of_v<Component, T>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx);
  static void Remap(T& value, const RefRemap& remap) {
    for (const FieldInfo& field : FieldsOf<T>()) field.remap(&value, remap);
  }
};

/// Declares the serialized fields of T once; the defaults are T's member initialisers.
template <class T>
class FieldBuilder {
 public:
  explicit FieldBuilder(FieldList& list) : _list(list) {}
  /// Declares a field read from the file key name into member.
  template <class M>
  FieldBuilder& Field(const char* name, M T::*member) {
    FieldInfo info;
    info.name = name;
    info.read = [member](void* object, const Json& value, ReadContext& ctx) {
      return FieldCodec<M>::Read(value, static_cast<T*>(object)->*member, ctx);
    };
    info.remap = [member](void* object, const RefRemap& remap) {
      FieldCodec<M>::Remap(static_cast<T*>(object)->*member, remap);
    };
    _list.push_back(std::move(info));
    return *this;
  }

 private:
  FieldList& _list;
};

template <class T>
const FieldList& FieldsOf() {
  static const FieldList fields = [] {
    FieldList list;
    if constexpr (detail::HasDeclareFields<T>::value) {
      FieldBuilder<T> builder(list);
      T::DeclareFields(builder);
    }
    return list;
  }();
  return fields;
}

/// Reads the keys of a JSON object into the declared fields of object; skips the keys in
/// reserved; an unknown key is an error.
bool ReadFields(const FieldList& fields, void* object, const Json& value, ReadContext& ctx,
                std::initializer_list<const char*> reserved);

template <class T>
bool FieldCodec<T, std::enable_if_t<detail::HasDeclareFields<T>::value &&
                                    !std::is_base_of_v<Component, T>>>::Read(const Json& v, T& out,
                                                                             ReadContext& ctx) {
  if (!detail::IsObject(v)) return ctx.Fail("expected an object, found " + detail::JsonTypeName(v));
  return ReadFields(FieldsOf<T>(), &out, v, ctx, {});
}

}  // namespace engine::data
