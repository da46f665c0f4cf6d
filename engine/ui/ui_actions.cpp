/*
 * Keeps one table from method name to typed entries and calls component methods through it.
 * Resolve picks the component that receives a call, Find picks the entry that fits it and yields
 * the pointer that entry's call expects, and Invoke joins the two and turns a failed lookup or a
 * thrown exception into a returned message.
 */
#include "engine/ui/ui_actions.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

#include <exception>

namespace engine::ui {

std::map<std::string, std::vector<UIActions::Entry>>& UIActions::Table() {
  // Built on first use, so Add works even when a registration runs during the static
  // initialisation of another source file.
  static std::map<std::string, std::vector<Entry>> table;
  return table;
}

void UIActions::Add(const std::string& method, Entry entry) {
  auto& entries = Table()[method];
  for (Entry& existing : entries) {
    if (existing.type == entry.type) {
      existing = std::move(entry);
      return;
    }
  }
  entries.push_back(std::move(entry));
}

const UIActions::Entry* UIActions::Find(Component& component, const std::string& method,
                                        void*& self) {
  auto it = Table().find(method);
  if (it == Table().end()) return nullptr;
  // The most derived registration wins: an exact type match first, then any base.
  for (const Entry& entry : it->second) {
    if (entry.type == std::type_index(typeid(component))) {
      self = entry.cast(component);
      return &entry;
    }
  }
  for (const Entry& entry : it->second) {
    // The cast is a dynamic_cast, null for unrelated types; when several bases have the method,
    // the one registered first is taken.
    if (void* cast = entry.cast(component)) {
      self = cast;
      return &entry;
    }
  }
  return nullptr;
}

Component* UIActions::Resolve(Component& target, const std::string& method) {
  void* self = nullptr;
  if (Find(target, method, self)) return &target;
  if (dynamic_cast<Transform*>(&target) == nullptr) return nullptr;
  for (const auto& component : target.GetSceneObject().Components()) {
    if (Find(*component, method, self)) return component.get();
  }
  return nullptr;
}

std::optional<std::string> UIActions::Invoke(Component& target, const std::string& method) {
  Component* receiver = Resolve(target, method);
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, wrongly) about "'" + text.
  std::string where = "'";
  where.append(target.GetSceneObject().Path()).append("'");
  if (receiver == nullptr) {
    return "no component of " + where + " has the method \"" + method + "\"" +
           (IsRegistered(method) ? "" : " (no type registers it)");
  }
  void* self = nullptr;
  // Never null here: Resolve returned this receiver only because the same Find succeeded on it.
  // The lookup is repeated to obtain self, which Resolve discards.
  const Entry* entry = Find(*receiver, method, self);
  try {
    entry->call(self);
  } catch (const std::exception& error) {
    return "\"" + method + "\" on " + where + " failed: " + error.what();
  } catch (...) {
    return "\"" + method + "\" on " + where + " failed";
  }
  return std::nullopt;
}

bool UIActions::IsRegistered(const std::string& method) {
  auto it = Table().find(method);
  return it != Table().end() && !it->second.empty();
}

}  // namespace engine::ui
