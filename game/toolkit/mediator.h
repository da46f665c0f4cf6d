#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace game {

/// Marks the classes that the message bus carries. It has no members.
class ICommand {
 public:
  /// Commands are handed around by shared pointer to their base.
  virtual ~ICommand() = default;
};

/// A null argument where a value is needed; ParamName() names the parameter.
class ArgumentNullError : public std::invalid_argument {
 public:
  /// An error for the parameter named paramName.
  explicit ArgumentNullError(const std::string& paramName)
      : std::invalid_argument("Value cannot be null. (Parameter '" + paramName + "')"),
        _paramName(paramName) {}
  /// The parameter that was null.
  const std::string& ParamName() const { return _paramName; }

 private:
  std::string _paramName;
};

/// A subscriber of command type T: a free function, or a member function bound to its object.
/// Two callbacks are equal when they call the same function on the same object, so a subscriber
/// can delete itself with a callback built the same way. A default-made callback is null.
template <class T>
class MediatorCallback {
  static_assert(std::is_base_of_v<ICommand, T>, "commands implement ICommand");

 public:
  /// The argument handed to the callback; a publication may pass a null command.
  using Command = std::shared_ptr<T>;
  /// A free function.
  using Function = void (*)(const Command& command);

  /// A null callback.
  MediatorCallback() = default;
  /// A null callback.
  MediatorCallback(std::nullptr_t) {}
  /// Calls function; a null pointer makes a null callback.
  MediatorCallback(Function function) {
    if (function == nullptr) return;
    _call = function;
    StoreIdentity(nullptr, function);
  }
  /// Calls method on target; a null target or method makes a null callback.
  template <class Owner>
  MediatorCallback(Owner* target, void (Owner::*method)(const Command& command)) {
    if (target == nullptr || method == nullptr) return;
    _call = [target, method](const Command& command) { (target->*method)(command); };
    StoreIdentity(target, method);
  }

  /// True when the callback calls nothing.
  bool IsNull() const { return !_call; }
  /// Calls the function with command.
  void operator()(const Command& command) const { _call(command); }
  /// Same function on the same object.
  friend bool operator==(const MediatorCallback& a, const MediatorCallback& b) {
    return a._target == b._target && a._functionType == b._functionType &&
           a._functionSize == b._functionSize && a._function == b._function;
  }

 private:
  template <class Pointer>
  void StoreIdentity(const void* target, Pointer pointer) {
    static_assert(sizeof(Pointer) <= sizeof(_function), "function pointer too large");
    _target = target;
    _functionType = std::type_index(typeid(Pointer));
    _functionSize = sizeof(Pointer);
    std::memcpy(_function.data(), &pointer, sizeof(Pointer));
  }

  std::function<void(const Command&)> _call;
  const void* _target = nullptr;
  std::type_index _functionType = std::type_index(typeid(void));
  size_t _functionSize = 0;
  // The bytes of the function or member-function pointer: enough to tell two apart.
  std::array<unsigned char, 2 * sizeof(void*) + sizeof(ptrdiff_t)> _function{};
};

/// A process-wide publish/subscribe bus keyed by command type. The key is always the type given
/// at the call, never the run-time class of the command. Each type's subscribers are an immutable
/// list: every change builds a new one, so a publication runs to its end on the list it read at
/// its start, whatever its callbacks subscribe or delete meanwhile. Nothing clears the bus on scene
/// changes: subscribers delete themselves when they go. Main thread only.
class Mediator {
 public:
  /// Never made: the bus is static.
  Mediator() = delete;

  /// Appends callback to the subscribers of T; the same callback may be subscribed more than
  /// once and is then called once per subscription. A null callback throws ArgumentNullError
  /// naming "callback" and changes nothing.
  template <class T>
  static void Subscribe(const MediatorCallback<T>& callback) {
    if (callback.IsNull()) throw ArgumentNullError("callback");
    auto next = std::make_shared<List<T>>();
    if (auto current = Current<T>()) *next = *current;
    next->push_back(callback);
    Subscribers()[Key<T>()] = std::move(next);
  }

  /// Removes the last subscription of callback from T's subscribers; T's entry goes when its list
  /// becomes empty. A callback that is not subscribed changes nothing. A null callback throws
  /// ArgumentNullError naming "callback".
  template <class T>
  static void DeleteSubscriber(const MediatorCallback<T>& callback) {
    if (callback.IsNull()) throw ArgumentNullError("callback");
    auto current = Current<T>();
    if (!current) return;
    auto next = std::make_shared<List<T>>(*current);
    for (size_t i = next->size(); i-- > 0;) {
      if ((*next)[i] == callback) {
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (next->empty()) {
      Subscribers().erase(Key<T>());
    } else {
      Subscribers()[Key<T>()] = std::move(next);
    }
  }

  /// Calls every subscriber of T with command, in the order of subscription. Nothing happens when
  /// T has none. A callback that throws ends the publication there: the ones after it are not
  /// called and the error goes on to the caller.
  template <class T>
  static void Publish(const std::shared_ptr<T>& command) {
    auto list = Current<T>();
    if (!list) return;
    for (const MediatorCallback<T>& callback : *list) callback(command);
  }

  /// Number of subscriptions of T (0 when T has no entry).
  template <class T>
  static size_t SubscriberCount() {
    auto list = Current<T>();
    return list ? list->size() : 0;
  }
  /// True while T has an entry, that is, at least one subscriber.
  template <class T>
  static bool HasEntry() {
    return Subscribers().count(Key<T>()) != 0;
  }

 private:
  template <class T>
  using List = std::vector<MediatorCallback<T>>;

  template <class T>
  static std::type_index Key() {
    static_assert(std::is_base_of_v<ICommand, T>, "commands implement ICommand");
    return std::type_index(typeid(T));
  }
  template <class T>
  static std::shared_ptr<const List<T>> Current() {
    auto& map = Subscribers();
    auto found = map.find(Key<T>());
    if (found == map.end()) return nullptr;
    return std::static_pointer_cast<const List<T>>(found->second);
  }
  static std::map<std::type_index, std::shared_ptr<const void>>& Subscribers() {
    static std::map<std::type_index, std::shared_ptr<const void>> subscribers;
    return subscribers;
  }
};

}  // namespace game
