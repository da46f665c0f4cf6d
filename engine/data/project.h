#pragma once

#include "engine/base/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::data {

/// The project's settings from assets/project.json: the 32 layer names, the tags, which layers
/// collide, and the fixed physics step.
class Project {
 public:
  Project();

  /// Reads the settings from a file; the error names the file and the fault.
  static Result<Project> LoadFile(const std::string& path);
  /// Reads the settings from JSON text; label names the source in errors.
  static Result<Project> Parse(const std::string& text, const std::string& label);

  /// The settings in use (defaults until SetCurrent).
  static const Project& Current();
  static void SetCurrent(const Project& project);

  /// The layer number of a name, or -1.
  int NameToLayer(const std::string& name) const;
  /// The name of a layer number ("" for unnamed or out of range).
  std::string LayerToName(int layer) const;
  /// A mask of the named layers (unknown names are ignored).
  uint32_t GetMask(const std::vector<std::string>& names) const;
  /// Whether bodies on the two layers collide.
  bool LayersCollide(int a, int b) const;
  /// The layers a layer collides with, as a mask.
  uint32_t CollisionMask(int layer) const { return _collides[static_cast<size_t>(layer & 31)]; }
  void SetLayersCollide(int a, int b, bool collide);
  bool HasTag(const std::string& tag) const;

  std::array<std::string, 32> layers;
  std::vector<std::string> tags;
  float fixedTimestep = 0.02f;

 private:
  std::array<uint32_t, 32> _collides;
};

}  // namespace engine::data
