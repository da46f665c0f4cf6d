// The level scene files as data: what a player would see or meet that no replay catches. Every
// level and stage is checked, those written by hand and those the generator writes.

#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing_support::AssetsDir;
using testing_support::ReadFile;

// A ground piece's top seen from above: a rectangle turned about y, and its bounds.
struct Box {
  std::string name;
  std::string material;  // the template, which gives the top's colour
  float y = 0.0f;
  float corners[4][2] = {};  // x, z
  float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
};

// True when the two tops overlap by more than a sliver (separating axes of both rectangles).
bool TopsOverlap(const Box& a, const Box& b) {
  for (const Box* box : {&a, &b}) {
    for (int edge = 0; edge < 2; ++edge) {
      const float ax = box->corners[edge + 1][0] - box->corners[edge][0];
      const float az = box->corners[edge + 1][1] - box->corners[edge][1];
      const float length = std::sqrt(ax * ax + az * az);
      auto project = [&](const Box& other, float& low, float& high) {
        low = 1e30f;
        high = -1e30f;
        for (const auto& corner : other.corners) {
          const float d = (corner[0] * ax + corner[1] * az) / length;
          low = std::min(low, d);
          high = std::max(high, d);
        }
      };
      float lowA, highA, lowB, highB;
      project(a, lowA, highA);
      project(b, lowB, highB);
      if (std::min(highA, highB) - std::max(lowA, lowB) <= 1e-3f) return false;
    }
  }
  return true;
}

std::vector<fs::path> LevelScenes() {
  std::vector<fs::path> scenes;
  for (const auto& entry : fs::directory_iterator(fs::path(AssetsDir()) / "scenes")) {
    std::string name = entry.path().stem().string();
    if (name.rfind("Level", 0) == 0 || name.rfind("Stage", 0) == 0) scenes.push_back(entry.path());
  }
  std::sort(scenes.begin(), scenes.end());
  return scenes;
}

Json Vec(const Json& object, const char* key, float fallback) {
  return object.contains(key) ? object[key] : Json::array({fallback, fallback, fallback});
}

// The ground pieces of a scene: instances of the ground templates at the top level, as boxes
// from their position and scale (the templates are unit boxes whose top is at the position).
std::vector<Box> GroundOf(const Json& scene, const fs::path& file) {
  std::vector<Box> boxes;
  for (const Json& object : scene["objects"]) {
    std::string templateName = object.value("template", "");
    if (templateName.rfind("Ground", 0) != 0) continue;
    Json position = Vec(object, "position", 0.0f);
    Json scale = Vec(object, "scale", 1.0f);
    Json rotation = Vec(object, "rotation", 0.0f);
    EXPECT_EQ(rotation[0].get<float>(), 0.0f)
        << file << ": " << object.value("name", "?") << " is tilted; teach this test tilted tops";
    EXPECT_EQ(rotation[2].get<float>(), 0.0f) << file << ": " << object.value("name", "?");
    Box box;
    box.name = object.value("name", "?");
    box.material = templateName;
    box.y = position[1].get<float>();
    // A turn about y takes forward (z) toward right (x).
    const float yaw = rotation[1].get<float>() * 3.14159265f / 180.0f;
    const float halfX = scale[0].get<float>() / 2;
    const float halfZ = scale[2].get<float>() / 2;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    box.minX = box.minZ = 1e30f;
    box.maxX = box.maxZ = -1e30f;
    for (int i = 0; i < 4; ++i) {
      const float lx = signs[i][0] * halfX;
      const float lz = signs[i][1] * halfZ;
      box.corners[i][0] = position[0].get<float>() + lx * std::cos(yaw) + lz * std::sin(yaw);
      box.corners[i][1] = position[2].get<float>() - lx * std::sin(yaw) + lz * std::cos(yaw);
      box.minX = std::min(box.minX, box.corners[i][0]);
      box.maxX = std::max(box.maxX, box.corners[i][0]);
      box.minZ = std::min(box.minZ, box.corners[i][1]);
      box.maxZ = std::max(box.maxZ, box.corners[i][1]);
    }
    boxes.push_back(box);
  }
  return boxes;
}

TEST(LevelData, NoTwoGroundsOfDifferentColoursShareATopWhereTheyOverlap) {
  const auto scenes = LevelScenes();
  ASSERT_GE(scenes.size(), 9u);
  for (const fs::path& file : scenes) {
    SCOPED_TRACE(file.filename().string());
    const Json scene = Json::parse(ReadFile(file));
    const std::vector<Box> ground = GroundOf(scene, file);
    EXPECT_FALSE(ground.empty());
    for (size_t i = 0; i < ground.size(); ++i) {
      for (size_t j = i + 1; j < ground.size(); ++j) {
        const Box& a = ground[i];
        const Box& b = ground[j];
        if (a.material == b.material || std::abs(a.y - b.y) > 1e-4f) continue;
        EXPECT_FALSE(TopsOverlap(a, b))
            << a.name << " (" << a.material << ") and " << b.name << " (" << b.material
            << ") overlap in one plane: the picture flickers in stripes there";
      }
    }
  }
}

TEST(LevelData, EveryFinishSpansTheGroundWhereTheRoadCanPass) {
  const Json finishLine =
      Json::parse(ReadFile(fs::path(AssetsDir()) / "templates" / "FinishLine.json"));
  float triggerWidth = 0.0f;
  float triggerCentre = 0.0f;
  for (const Json& component : finishLine["object"]["components"]) {
    if (component["type"] == "BoxCollider" && component.value("isTrigger", false)) {
      triggerWidth = component["size"][0].get<float>();
      triggerCentre = component.contains("center") ? component["center"][0].get<float>() : 0.0f;
    }
  }
  ASSERT_GT(triggerWidth, 0.0f) << "the finish line has a trigger";
  for (const fs::path& file : LevelScenes()) {
    SCOPED_TRACE(file.filename().string());
    const Json scene = Json::parse(ReadFile(file));
    const std::vector<Box> ground = GroundOf(scene, file);
    int finishes = 0;
    for (const Json& object : scene["objects"]) {
      if (object.value("template", "") != "FinishLine") continue;
      ++finishes;
      EXPECT_FALSE(object.contains("rotation")) << "teach this test a turned finish";
      Json position = Vec(object, "position", 0.0f);
      Json scale = Vec(object, "scale", 1.0f);
      const float x = position[0].get<float>() + triggerCentre * scale[0].get<float>();
      const float z = position[2].get<float>();
      const float half = triggerWidth * scale[0].get<float>() / 2;
      int under = 0;
      for (const Box& box : ground) {
        if (z < box.minZ || z > box.maxZ) continue;
        ++under;
        // A car driving anywhere on this ground crosses the line inside the trigger.
        EXPECT_LE(x - half, box.minX) << box.name << " reaches past the finish on the left";
        EXPECT_GE(x + half, box.maxX) << box.name << " reaches past the finish on the right";
      }
      EXPECT_GT(under, 0) << "the finish stands on ground";
    }
    EXPECT_EQ(finishes, 1);
  }
}

}  // namespace
