#pragma once

#include "engine/base/result.h"
#include "engine/data/field_codec.h"

#include <functional>
#include <memory>
#include <string>

namespace engine::data {

/// A reference to a shared, immutable asset (a mesh, a sound clip, a material) by its name in
/// the assets folder. Scene files write it as the name: "clip": "theme".
template <class T>
struct AssetRef {
  std::string name;
  std::shared_ptr<const T> asset;

  explicit operator bool() const { return asset != nullptr; }
  const T* operator->() const { return asset.get(); }
  const T& operator*() const { return *asset; }
};

/// Where assets of type T come from; the subsystem that owns T sets the loader once at start-up.
template <class T>
class AssetLoader {
 public:
  using Load = std::function<Result<std::shared_ptr<const T>>(const std::string& name)>;
  /// Sets the loader for T (replacing any earlier one).
  static void Set(Load load) { Slot() = std::move(load); }
  /// Loads name, or fails when no loader is set or the loader fails.
  static Result<std::shared_ptr<const T>> Get(const std::string& name) {
    if (!Slot()) {
      return Result<std::shared_ptr<const T>>::Failure("no loader is set for this kind of asset");
    }
    return Slot()(name);
  }

 private:
  static Load& Slot() {
    static Load load;
    return load;
  }
};

template <class T>
struct FieldCodec<AssetRef<T>> {
  static bool Read(const Json& v, AssetRef<T>& out, ReadContext& ctx) {
    if (detail::IsNull(v)) {
      out = {};
      return true;
    }
    if (!detail::IsText(v) || detail::TextOf(v).empty()) {
      return ctx.Fail("expected the name of an asset, found " + detail::JsonTypeName(v));
    }
    std::string name = detail::TextOf(v);
    Result<std::shared_ptr<const T>> asset = AssetLoader<T>::Get(name);
    if (!asset) return ctx.Fail("asset '" + name + "': " + asset.Error());
    out.name = name;
    out.asset = asset.Value();
    return true;
  }
  static void Remap(AssetRef<T>&, const RefRemap&) {}
};

}  // namespace engine::data
