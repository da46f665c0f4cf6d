/*
 * Keeps one process-wide record per component type, found by C++ type or by registered name. Add
 * creates the record and Name enters it in the name table, so FindByName does not find a type that
 * was only added.
 */
#include "engine/core/component_type.h"

#include <cassert>
#include <map>

namespace engine {
namespace {
struct Registry {
  // std::map keeps the records at stable addresses.
  std::map<std::type_index, ComponentType> byType;
  std::unordered_map<std::string, ComponentType*> byName;
};
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

ComponentType& ComponentTypes::Add(std::type_index index,
                                   const std::function<ComponentType()>& make) {
  Registry& registry = TheRegistry();
  auto it = registry.byType.find(index);
  if (it == registry.byType.end()) {
    // make runs only for a type not seen before.
    it = registry.byType.emplace(index, make()).first;
  }
  return it->second;
}

const ComponentType* ComponentTypes::FindByName(const std::string& name) {
  Registry& registry = TheRegistry();
  auto it = registry.byName.find(name);
  return it == registry.byName.end() ? nullptr : it->second;
}

bool ComponentTypes::Name(ComponentType& type, const std::string& name) {
  Registry& registry = TheRegistry();
  auto it = registry.byName.find(name);
  if (it != registry.byName.end()) {
    // Repeating a type's own name succeeds; a name held by another type is refused and nothing
    // changes.
    return it->second == &type;
  }
  registry.byName[name] = &type;
  type.name = name;
  return true;
}

}  // namespace engine
