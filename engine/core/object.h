#pragma once

#include "engine/core/handle_table.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace engine {

/// Base of everything a handle can point at: scene objects and components.
/// The object takes a handle when constructed and gives it back when destroyed.
class Object {
 public:
  Object() : _handle(HandleTable::Instance().Add(this)) {}
  /// A copy is a new object with its own handle.
  Object(const Object& /*other*/) : _handle(HandleTable::Instance().Add(this)) {}
  Object& operator=(const Object&) = delete;
  virtual ~Object() { HandleTable::Instance().Remove(_handle); }

  /// This object's handle.
  Handle GetHandle() const { return _handle; }

 private:
  Handle _handle;
};

/// Reports the use of a dead handle and stops the program: a programmer error.
[[noreturn]] void FailDeadRef(const char* typeName);

/// A weak, non-owning reference to a scene object or component. It reads as none once the object
/// is destroyed (`if (ref)` is false, `ref == nullptr` is true). Dereferencing a dead handle is a
/// clear error that stops the program, never undefined behaviour.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : _handle(object ? static_cast<const Object*>(object)->GetHandle() : Handle{}) {}
  /// Converts from a reference to a derived type.
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(const Ref<U>& other) : _handle(other.GetHandle()) {}

  /// Makes a reference from a raw handle; the caller guarantees the handle's object is a T.
  static Ref FromHandle(Handle handle) {
    Ref ref;
    ref._handle = handle;
    return ref;
  }

  /// The object, or nullptr when it is gone.
  T* Get() const { return static_cast<T*>(HandleTable::Instance().Resolve(_handle)); }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Checked(); }
  T& operator*() const { return *Checked(); }
  /// The raw handle (kept even after the object is gone).
  Handle GetHandle() const { return _handle; }

  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

 private:
  T* Checked() const {
    T* object = Get();
    if (object == nullptr) {
      FailDeadRef(typeid(T).name());
    }
    return object;
  }
  Handle _handle;
};

}  // namespace engine
