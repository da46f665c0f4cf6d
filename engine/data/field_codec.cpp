/*
 * Turns JSON values into field values for the codecs of the header, and reports what is wrong
 * through the ReadContext. ReadComponentFields hands a component's declared fields to ReadFields,
 * which calls each field's reader; nested structs come back into ReadFields. References take two
 * steps: ParseRefSpec checks their form while the fields are read, and ResolveRef looks up the
 * object later, from the step the Ref codec defers.
 */
#include "engine/data/field_codec.h"
#include "engine/data/component_registry.h"

#include <cstdlib>

namespace engine::data {
namespace detail {

std::string JsonTypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "true/false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    case Json::value_t::string:
      return "text";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    default:
      return "an unsupported value";
  }
}

std::string OutOfRangeText(const Json& value) {
  return value.dump() + " is out of the range of a decimal field (at most 3.4e38 either side)";
}

// Needs room for count floats at out. On failure the elements before the bad one have already been
// written.
bool ReadFloats(const Json& value, float* out, int count, ReadContext& ctx) {
  if (!value.is_array() || value.size() != static_cast<size_t>(count)) {
    return ctx.Fail(
        "expected a list of " + std::to_string(count) + " numbers, found " +
        (value.is_array() ? "a list of " + std::to_string(value.size()) : JsonTypeName(value)));
  }
  for (int i = 0; i < count; ++i) {
    if (!value[static_cast<size_t>(i)].is_number()) {
      return ctx.Fail("element " + std::to_string(i) + " is not a number");
    }
    const Json& element = value[static_cast<size_t>(i)];
    // The check is made on the double, before narrowing: 1e39 is a finite double but does not fit
    // a float.
    if (!FitsDecimal(element.get<double>(), std::numeric_limits<float>::max())) {
      return ctx.Fail("element " + std::to_string(i) + ": " + OutOfRangeText(element));
    }
    out[i] = element.get<float>();
  }
  return true;
}

bool ReadColor(const Json& value, Color& out, ReadContext& ctx) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    // Seven or nine characters are '#' and three or four pairs of digits. The digits are checked
    // here because strtol would stop quietly at a bad one.
    bool hex = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
               text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!hex)
      return ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + text + "\"");
    // Each pair becomes a value from 0 to 1: "#ff8000" gives 255/255 = 1, 128/255 = about 0.502,
    // and 0.
    auto channel = [&](size_t at) {
      return static_cast<float>(std::strtol(text.substr(at, 2).c_str(), nullptr, 16)) / 255.0f;
    };
    out = Color{channel(1), channel(3), channel(5), text.size() == 9 ? channel(7) : 1.0f};
    return true;
  }
  if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
    // The fourth value stays 1 when the list has three, so such a colour is opaque.
    float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (!ReadFloats(value, c, static_cast<int>(value.size()), ctx)) return false;
    out = Color{c[0], c[1], c[2], c[3]};
    return true;
  }
  return ctx.Fail("expected a colour as [r, g, b], [r, g, b, a] or \"#rrggbb\", found " +
                  JsonTypeName(value));
}

SceneObject* ResolveRef(const ObjectRefSpec& refSpec, ReadContext& ctx) {
  if (!ctx.resolve) {
    ctx.Fail("references cannot be resolved here");
    return nullptr;
  }
  std::string error;
  SceneObject* object = ctx.resolve(refSpec, error);
  // The resolver's message is passed on here, so the caller only has to test for null.
  if (object == nullptr) ctx.Fail(error);
  return object;
}

Component* FindComponentByName(SceneObject& object, const std::string& typeName) {
  for (const auto& component : object.Components()) {
    // The first component with exactly this type name wins; the Ref codec then casts it to the
    // type it needs.
    if (component->Type().name == typeName) return component.get();
  }
  return nullptr;
}

}  // namespace detail

bool ParseRefSpec(const Json& value, std::optional<ObjectRefSpec>& refSpec, ReadContext& ctx) {
  // Cleared first, so null returns true with no reference, while a malformed value returns false.
  refSpec.reset();
  if (value.is_null()) return true;
  ObjectRefSpec result;
  if (value.is_string()) {
    result.id = value.get<std::string>();
    if (result.id.empty()) return ctx.Fail("an empty reference; use null for none");
    refSpec = result;
    return true;
  }
  if (!value.is_object()) {
    return ctx.Fail(
        "expected a reference (\"id\", {\"ref\": id}, {\"path\": ...} or null), found " +
        detail::JsonTypeName(value));
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it.value().is_string()) return ctx.Fail("reference key '" + it.key() + "' must be text");
    std::string text = it.value().get<std::string>();
    if (it.key() == "ref") {
      result.id = text;
    } else if (it.key() == "path") {
      result.path = text;
    } else if (it.key() == "child") {
      result.child = text;
    } else if (it.key() == "component") {
      result.component = text;
    } else if (it.key() == "template") {
      result.templateName = text;
    } else {
      return ctx.Fail("unknown reference key '" + it.key() + "'");
    }
  }
  // Each non-empty target adds one: "path" with "child" gives 1 and passes, "ref" with "path"
  // gives 2, and "child" alone gives 0. A target with empty text counts as absent.
  int targets = !result.id.empty() + !result.path.empty() + !result.templateName.empty();
  if (targets != 1) {
    return ctx.Fail("a reference needs exactly one of 'ref', 'path' or 'template'");
  }
  refSpec = result;
  return true;
}

bool ReadFields(const FieldList& fields, void* object, const Json& value, ReadContext& ctx,
                std::initializer_list<const char*> reserved) {
  // Kept so that nested names build on it and the caller gets its own back.
  std::string outerField = ctx.field;
  // The loop follows the file's keys, not the declared fields, so a field the file leaves out
  // keeps the value it had.
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    bool skip = false;
    for (const char* r : reserved) skip = skip || key == r;
    if (skip) continue;
    const FieldInfo* field = nullptr;
    for (const FieldInfo& f : fields) {
      if (f.name == key) {
        field = &f;
        break;
      }
    }
    // Inside "wheels[2]" the key "size" becomes "wheels[2].size". It is set before the look-up so
    // that an unknown key is named too.
    ctx.field = outerField.empty() ? key : outerField + "." + key;
    if (field == nullptr) {
      return ctx.Fail("no such field");
    }
    if (!field->read(object, it.value(), ctx)) {
      return false;
    }
  }
  ctx.field = outerField;
  return true;
}

bool ReadComponentFields(const ComponentType& type, Component& component, const Json& entry,
                         ReadContext& ctx) {
  const ComponentFields* fields = FieldsOfType(type);
  if (fields == nullptr) {
    return ctx.Fail("component type " + type.name + " is not registered for files");
  }
  // The cast yields the address of the concrete type, which the field readers expect behind their
  // void pointer; the address of the Component base may differ from it.
  return ReadFields(fields->list, fields->cast(component), entry, ctx, {"type", "enabled"});
}

}  // namespace engine::data
