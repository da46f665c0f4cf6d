/*
 * Loads scenes written as JSON text through the scene file reader and checks what arrives in the
 * render components, or what is logged when a value is bad. The fixture's Load wraps the text in a
 * scene source, hands that to the engine, asks SceneManager for "Test" and runs one frame before
 * it looks at the result. One test reads a good scene back field by field and then renders it; the
 * other puts a single faulty component in each scene and searches the error log.
 */
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/scene_manager.h"
#include "engine/data/scene_files.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/polyline_renderer.h"
#include "render_fixture.h"

namespace {

using engine::Vec3;
using engine::render::Camera;
using engine::render::Light;
using engine::render::MeshRenderer;
using engine::render::ParticleSystem;
using engine::render::PolylineRenderer;
using Kind = engine::render::Primitive::Kind;

// Serves one scene from text, through the real scene file reader.
class TextScenes : public engine::SceneSource {
 public:
  explicit TextScenes(std::string text) : _files("."), _text(std::move(text)) {}
  bool HasScene(const std::string& name) const override { return name == "Test"; }
  // The requested name is dropped, as HasScene admits only "Test". The label "test.json" matters:
  // the bad-value test looks for it in the logged errors.
  std::optional<std::string> Build(const std::string&, engine::Scene& scene) override {
    return _files.BuildFromText("test.json", _text, scene);
  }

 private:
  engine::data::SceneFiles _files;
  std::string _text;
};

class RenderSceneFile : public render_test::RenderFixture {
 protected:
  // The engine gets a raw pointer while scenes_ keeps ownership, so the source has to stay alive
  // as long as the engine may ask it for a scene. A second call destroys the previous source.
  bool Load(const std::string& text) {
    scenes_ = std::make_unique<TextScenes>(text);
    engine_->SetSceneSource(scenes_.get());
    engine::SceneManager::LoadScene("Test");
    // isLoaded is read only after a frame has run, so a load that completes during the frame still
    // counts.
    engine_->Frame(1.0 / 60.0);
    return engine::SceneManager::GetSceneByName("Test").isLoaded;
  }
  std::unique_ptr<TextScenes> scenes_;
};

TEST_F(RenderSceneFile, EveryRenderComponentReadsItsFieldsFromAFile) {
  ASSERT_TRUE(Load(R"({"objects": [
    {"name": "Eye", "position": [0, 2, -6],
     "components": [{"type": "Camera", "fieldOfView": 48, "nearClipPlane": 0.5,
                     "farClipPlane": 90, "clearMode": "SolidColor",
                     "backgroundColor": "#102030", "depth": 2}]},
    {"name": "Sun", "rotation": [50, 30, 0],
     "components": [{"type": "Light", "color": [1, 0.5, 0.25], "intensity": 0.7,
                     "shadows": false, "shadowStrength": 0.3, "shadowDistance": 25},
                    {"type": "RenderSettings", "fog": false, "horizonColor": "#ffffff"}]},
    {"name": "Car", "children": [
      {"name": "Body", "components": [{"type": "MeshRenderer", "castShadows": false,
        "mesh": {"kind": "RoundedBox", "size": [1.5, 0.6, 2.8], "cornerRadius": 0.2, "rings": 3},
        "material": {"color": "#f25c54", "lit": false, "emissive": [0.1, 0, 0], "fog": false}}]}]},
    {"name": "Road", "components": [{"type": "PolylineRenderer", "width": 3,
      "points": [[0, 0, 0], [0, 0, 5], [2, 0, 9]], "color": "#5a5f6e", "lit": false,
      "heightOffset": 0.05}]},
    {"name": "Party", "components": [{"type": "ParticleSystem", "playOnAwake": false,
      "bursts": [{"time": 0.2, "count": 12}], "startColors": ["#ff0000", [0, 1, 0]],
      "shape": "Square", "lifetime": [1, 2], "gravity": 3}]}
  ]})"));
  // Components are looked up by type alone, which works because the scene holds just one of each
  // type checked here. The ASSERT ends the test before a null pointer could be dereferenced.
  auto* camera = engine_->FindObjectOfType<Camera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 48.0f);
  EXPECT_FLOAT_EQ(camera->farClipPlane, 90.0f);
  EXPECT_EQ(camera->clearMode, Camera::ClearMode::SolidColor);
  // Green is the middle pair of "#102030": 0x20 is 32, and 32 / 255 is about 0.125.
  EXPECT_NEAR(camera->backgroundColor.g, 0x20 / 255.0f, 1e-4f);
  auto* light = engine_->FindObjectOfType<Light>();
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(light->shadows);
  EXPECT_FLOAT_EQ(light->shadowDistance, 25.0f);
  // This renderer sits on "Body", a child of "Car", so finding it also shows that nested objects
  // are built.
  auto* body = engine_->FindObjectOfType<MeshRenderer>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->mesh.kind, Kind::RoundedBox);
  EXPECT_EQ(body->mesh.size, Vec3(1.5f, 0.6f, 2.8f));
  EXPECT_EQ(body->mesh.rings, 3);
  EXPECT_FALSE(body->material.lit);
  EXPECT_FALSE(body->material.fog);
  EXPECT_FALSE(body->castShadows);
  // The mesh data a collider would take is the renderer's shape in object space.
  engine::render::MeshData data = body->GetMeshData();
  // The box is centred on its origin, so each bound is half the size: 2.8 / 2 = 1.4 in z and -0.6
  // / 2 = -0.3 in y. Rounding the corners must not shrink these extents.
  EXPECT_NEAR(data.BoundsMax().z, 1.4f, 1e-4f);
  EXPECT_NEAR(data.BoundsMin().y, -0.3f, 1e-4f);
  auto* road = engine_->FindObjectOfType<PolylineRenderer>();
  ASSERT_NE(road, nullptr);
  ASSERT_EQ(road->PointCount(), 3u);
  EXPECT_EQ(road->Points()[2], Vec3(2.0f, 0.0f, 9.0f));
  EXPECT_FLOAT_EQ(road->width, 3.0f);
  auto* party = engine_->FindObjectOfType<ParticleSystem>();
  ASSERT_NE(party, nullptr);
  // A frame has already run inside Load, so playOnAwake false must have kept the system from
  // starting.
  EXPECT_FALSE(party->IsPlaying());
  ASSERT_EQ(party->bursts.size(), 1u);
  EXPECT_EQ(party->bursts[0].count, 12);
  // The two start colours use different notations, a hex string and a number array, and both must
  // be accepted in one list.
  ASSERT_EQ(party->startColors.size(), 2u);
  EXPECT_EQ(party->shape, ParticleSystem::Shape::Square);

  // And the file's scene draws: the camera of the file is the one in use.
  RenderFrame();
  EXPECT_EQ(render_->ActiveCamera(), camera);
  EXPECT_EQ(render_->LastFrameStats().polylines, 1);
}

// Each case breaks one thing, and the log must then name the file, the object and the fault. The
// expected text is the bad value itself for unknown names such as "Teapot", and otherwise the
// field, such as "color".
TEST_F(RenderSceneFile, ABadValueNamesTheFileTheObjectAndTheField) {
  struct Case {
    const char* what;
    const char* entry;
    const char* expected;
  };
  const Case cases[] = {
      {"unknown primitive", R"({"type": "MeshRenderer", "mesh": {"kind": "Teapot"}})", "Teapot"},
      {"colour of the wrong type", R"({"type": "MeshRenderer", "material": {"color": 5}})",
       "color"},
      {"unknown field", R"({"type": "Camera", "fov": 60})", "fov"},
      {"unknown particle shape", R"({"type": "ParticleSystem", "shape": "Star"})", "Star"},
      {"points that are not points", R"({"type": "PolylineRenderer", "points": [1, 2]})", "points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // gtest calls SetUp and TearDown once around the whole test body, so they are called by hand
    // to give each case a fresh fixture. The pairs still balance: the first TearDown answers
    // gtest's SetUp, and gtest's TearDown answers the last SetUp here.
    TearDown();
    SetUp();
    // Created after SetUp and gone at the end of the iteration, so errors from one case cannot
    // satisfy the checks of the next.
    engine::LogCapture log;
    std::string text =
        std::string(R"({"objects": [{"name": "Broken", "components": [)") + c.entry + "]}]}";
    EXPECT_FALSE(Load(text));
    std::string errors;
    // The error lines are joined before searching, so the three names may be spread over several
    // messages.
    for (const std::string& line : log.Texts(engine::Log::Level::Error)) errors += line + "\n";
    EXPECT_NE(errors.find("test.json"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Broken"), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
  }
}

}  // namespace
