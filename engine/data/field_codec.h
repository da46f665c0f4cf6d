#pragma once

#include "engine/core/component_type.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/data/read_context.h"
#include "engine/math/math.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace engine::data {

/// Names of an enumeration's values, in value order from 0; specialise for enums used in files.
template <class E>
struct EnumNames {
  // A specialisation sets this to true and adds a static Names() whose result has size() and can
  // be indexed; the enum codec refuses to compile otherwise.
  static constexpr bool defined = false;
};

/// One serialized field of a class: how to read it from a file and fix its references in a copy.
struct FieldInfo {
  std::string name;
  // The object pointer must come from a T*, where T is the type whose FieldBuilder made this
  // entry; nothing checks it at run time.
  std::function<bool(void* object, const Json& value, ReadContext& ctx)> read;
  std::function<void(void* object, const RefRemap& remap)> remap;
};
using FieldList = std::vector<FieldInfo>;

// Declared early because HasDeclareFields has to name FieldBuilder<T>&.
template <class T>
class FieldBuilder;

namespace detail {
template <class T, class = void>
struct HasDeclareFields : std::false_type {};
// Chosen when the call T::DeclareFields(FieldBuilder<T>&) compiles. A function inherited from a
// base that takes the base's own builder does not match.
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
}  // namespace detail

/// Reads and remaps one value type. Specialised by kind below.
template <class T, class = void>
struct FieldCodec;

/// The field list of a struct or component type T that declares `static void
/// DeclareFields(FieldBuilder<T>&)`.
template <class T>
const FieldList& FieldsOf();

// Kept apart from the integers because std::is_integral is true for bool too; 0 and 1 are not
// accepted in place of false and true.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_same_v<T, bool>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx) {
    if (!v.is_boolean())
      return ctx.Fail("expected true or false, found " + detail::JsonTypeName(v));
    out = v.get<bool>();
    return true;
  }
  static void Remap(T&, const RefRemap&) {}
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx) {
    auto outOfRange = [&] { return ctx.Fail("the number " + v.dump() + " is out of range"); };
    if (v.is_number_float()) {
      double d = v.get<double>();
      if (std::floor(d) != d) return ctx.Fail("expected a whole number, found " + v.dump());
      // The bounds as exact powers of two: max() of a 64-bit type has no exact double, and a
      // double just past it would pass a check against the rounded value.
      const double high = std::ldexp(1.0, std::numeric_limits<T>::digits);
      const double low = std::numeric_limits<T>::is_signed ? -high : 0.0;
      if (!(d >= low && d < high)) return outOfRange();
      out = static_cast<T>(d);
      return true;
    }
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return outOfRange();
      out = static_cast<T>(u);
      return true;
    }
    if (v.is_number_integer()) {
      const int64_t i = v.get<int64_t>();
      if constexpr (std::is_signed_v<T>) {
        if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            i > static_cast<int64_t>(std::numeric_limits<T>::max())) {
          return outOfRange();
        }
      } else if (i < 0 || static_cast<uint64_t>(i) > std::numeric_limits<T>::max()) {
        return outOfRange();
      }
      out = static_cast<T>(i);
      return true;
    }
    return ctx.Fail("expected a whole number, found " + detail::JsonTypeName(v));
  }
  static void Remap(T&, const RefRemap&) {}
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx) {
    if (!v.is_number()) return ctx.Fail("expected a number, found " + detail::JsonTypeName(v));
    // A value past the type's range would load as infinity and fail far from here.
    if (!detail::FitsDecimal(v.get<double>(), std::numeric_limits<T>::max())) {
      return ctx.Fail(detail::OutOfRangeText(v));
    }
    out = v.get<T>();
    return true;
  }
  static void Remap(T&, const RefRemap&) {}
};

template <>
struct FieldCodec<std::string> {
  static bool Read(const Json& v, std::string& out, ReadContext& ctx) {
    if (!v.is_string()) return ctx.Fail("expected text, found " + detail::JsonTypeName(v));
    out = v.get<std::string>();
    return true;
  }
  static void Remap(std::string&, const RefRemap&) {}
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> ||
                                      std::is_same_v<T, Vec4>>> {
  static bool Read(const Json& v, T& out, ReadContext& ctx) {
    // Treats x and the components after it as one run of floats, so this relies on the vector
    // types storing them consecutively and without padding.
    return detail::ReadFloats(v, &out.x, T::length(), ctx);
  }
  static void Remap(T&, const RefRemap&) {}
};

/// Rotations are written as Euler degrees [x, y, z].
template <>
struct FieldCodec<Quat> {
  static bool Read(const Json& v, Quat& out, ReadContext& ctx) {
    // Read into a local first, so a bad list leaves the rotation as it was.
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
  // The position of a name in Names() is the enum value, so the third name gives value 2. Names()
  // must therefore follow the enumerators from 0 without gaps; an inserted enumerator needs its
  // name at the same position. The comparison is case-sensitive.
  static bool Read(const Json& v, E& out, ReadContext& ctx) {
    static_assert(EnumNames<E>::defined, "specialise EnumNames for enums used in files");
    const auto& names = EnumNames<E>::Names();
    if (v.is_string()) {
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == v.get<std::string>()) {
          out = static_cast<E>(i);
          return true;
        }
      }
      std::string known;
      for (const auto& name : names) known += (known.empty() ? "" : ", ") + std::string(name);
      return ctx.Fail("unknown value \"" + v.get<std::string>() + "\" (known: " + known + ")");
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
    if (!v.is_array()) return ctx.Fail("expected a list, found " + detail::JsonTypeName(v));
    // Sized once: deferred reference fixes hold addresses of the elements.
    out.clear();
    out.resize(v.size());
    std::string field = ctx.field;
    for (size_t i = 0; i < v.size(); ++i) {
      // Gives messages such as "points[2]". As in ReadFields, the outer name is put back on
      // success alone, so a failure still names its element.
      ctx.field = field + "[" + std::to_string(i) + "]";
      if (!FieldCodec<T>::Read(v[i], out[i], ctx)) return false;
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
  // Passes the remap down to nested members, so a reference inside a struct inside a list is still
  // reached.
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

// The list is built on the first call and shared afterwards, so references to it stay valid. A
// type without DeclareFields gets an empty list, and then any key that is not reserved is reported
// as an unknown field.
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
  if (!v.is_object()) return ctx.Fail("expected an object, found " + detail::JsonTypeName(v));
  // No keys are reserved here, so a nested struct may declare fields called "type" or "enabled",
  // which a component entry keeps for itself.
  return ReadFields(FieldsOf<T>(), &out, v, ctx, {});
}

}  // namespace engine::data
