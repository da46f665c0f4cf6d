/*
 * Keeps the table of 32 layers, the tags and the layer collision bits, and reads them from JSON.
 * LoadFile hands the file's text to Parse, which fills a fresh Project and returns it only when
 * every section passed, so a faulty file leaves the settings in use alone. Putting a parsed
 * project into use is a separate step, SetCurrent. A layer's number ties the parts together: it is
 * the name's place in layers, its bit in a mask and its row in the collision table.
 */
#include "engine/data/project.h"

#include "engine/data/json_file.h"

#include <algorithm>

namespace engine::data {

using Json = nlohmann::json;
namespace {
Project& CurrentProject() {
  // Made with the defaults on first use. SetCurrent assigns into this object, so a reference kept
  // from Current() sees the new settings.
  static Project project;
  return project;
}
}  // namespace

Project::Project() {
  layers[0] = "Default";
  tags = {"Untagged"};
  // All bits set: every pair of layers collides until a bit is cleared.
  _collides.fill(0xFFFFFFFFu);
}

const Project& Project::Current() { return CurrentProject(); }
void Project::SetCurrent(const Project& project) { CurrentProject() = project; }

int Project::NameToLayer(const std::string& name) const {
  // Unnamed layers hold empty text, so without this test an empty name would match the first of
  // them, layer 1 by default.
  if (name.empty()) return -1;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::string Project::LayerToName(int layer) const {
  return layer >= 0 && layer < 32 ? layers[static_cast<size_t>(layer)] : std::string();
}

uint32_t Project::GetMask(const std::vector<std::string>& names) const {
  uint32_t mask = 0;
  for (const std::string& name : names) {
    int layer = NameToLayer(name);
    // An unknown name gives -1, which is no valid shift count. Names on layers 0 and 3 give 1 | 8
    // = 9.
    if (layer >= 0) mask |= 1u << layer;
  }
  return mask;
}

bool Project::LayersCollide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (_collides[static_cast<size_t>(a)] >> b) & 1u;
}

void Project::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  // Called for both orders so that the table stays symmetric and LayersCollide can read a single
  // row: turning off 2 and 5 clears bit 5 of row 2 and bit 2 of row 5.
  auto set = [&](int x, int y) {
    if (collide) {
      _collides[static_cast<size_t>(x)] |= 1u << y;
    } else {
      _collides[static_cast<size_t>(x)] &= ~(1u << y);
    }
  };
  set(a, b);
  set(b, a);
}

bool Project::HasTag(const std::string& tag) const {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

Result<Project> Project::LoadFile(const std::string& path) {
  Result<std::string> text = ReadTextFile(path, kMaxSettingsBytes);
  if (!text) return Result<Project>::Failure(text.Error());
  return Parse(text.Value(), path);
}

Result<Project> Project::Parse(const std::string& text, const std::string& label) {
  Result<Json> parsed = ParseJson(text, label);
  if (!parsed) return Result<Project>::Failure(parsed.Error());
  const Json& root = parsed.Value();
  auto fail = [&](const std::string& what) {
    return Result<Project>::Failure(label + ": " + what);
  };
  if (!root.is_object()) return fail("expected an object at the top");
  Project project;
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string& key = it.key();
    if (key != "layers" && key != "tags" && key != "ignoreCollisions" && key != "fixedTimestep") {
      return fail("unknown key '" + key + "'");
    }
  }
  // Layers first: the collision pairs name them.
  for (const char* section : {"layers", "tags", "ignoreCollisions", "fixedTimestep"}) {
    // A section left out keeps the constructor's defaults.
    if (!root.contains(section)) continue;
    const std::string key = section;
    const Json& value = root[key];
    if (key == "layers") {
      if (!value.is_array() || value.size() > 32)
        return fail("'layers' must be a list of at most 32 names");
      for (size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_string()) return fail("layer " + std::to_string(i) + " is not a name");
        std::string name = value[i].get<std::string>();
        // Names stored so far from this list sit at lower numbers, so a match there is a
        // duplicate. A match at i itself is the preset "Default" in slot 0, which may be given
        // again. Empty names may repeat.
        if (!name.empty() && project.NameToLayer(name) >= 0 &&
            project.NameToLayer(name) != static_cast<int>(i)) {
          return fail("layer name '" + name + "' is used twice");
        }
        project.layers[i] = name;
      }
    } else if (key == "tags") {
      if (!value.is_array()) return fail("'tags' must be a list of names");
      project.tags.clear();
      for (const Json& tag : value) {
        if (!tag.is_string()) return fail("a tag is not a name");
        project.tags.push_back(tag.get<std::string>());
      }
      // Keeps "Untagged" available whatever the file lists: ["Enemy"] becomes ["Untagged",
      // "Enemy"].
      if (!project.HasTag("Untagged")) project.tags.insert(project.tags.begin(), "Untagged");
    } else if (key == "ignoreCollisions") {
      if (!value.is_array()) return fail("'ignoreCollisions' must be a list of layer pairs");
      for (const Json& pair : value) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
          return fail("each entry of 'ignoreCollisions' must be two layer names");
        }
        int a = project.NameToLayer(pair[0].get<std::string>());
        int b = project.NameToLayer(pair[1].get<std::string>());
        if (a < 0 || b < 0) {
          return fail("'ignoreCollisions' names an unknown layer in " + pair.dump());
        }
        project.SetLayersCollide(a, b, false);
      }
    } else if (key == "fixedTimestep") {
      // The type is tested first because get<double>() throws on text.
      if (!value.is_number() || value.get<double>() <= 0.0 || value.get<double>() > 1.0) {
        return fail("'fixedTimestep' must be a number of seconds above 0 and at most 1");
      }
      project.fixedTimestep = value.get<float>();
    }
  }
  return project;
}

}  // namespace engine::data
