/*
 * Opens real GL contexts on SDL's offscreen driver and checks what opening one does to pixels,
 * environment and start-up order, then compiles shaders inside such a context. Each test opens its
 * own context and holds it in a local, so it closes when the test or loop round ends. The shader
 * tests open theirs first because compiling, linking and `glIsProgram` need a current context. The
 * locale tests change LC_ALL for the whole process, not just for one test.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/render/gl.h"
#include "engine/render/gl_context.h"
#include "engine/render/shader_program.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using engine::render::GlContext;
using engine::render::GlContextSettings;
using engine::render::ShaderProgram;

// Returns null after recording a failure, since a gtest ASSERT cannot be used in a function that
// returns a value. Callers therefore assert on the pointer before using it.
std::unique_ptr<GlContext> Offscreen(int width, int height) {
  GlContextSettings settings;
  settings.offscreen = true;
  settings.width = width;
  settings.height = height;
  auto context = GlContext::Create(settings);
  EXPECT_TRUE(context) << context.Error();
  return context ? std::move(context.Value()) : nullptr;
}

TEST(GlContext, OffscreenContextHasTheAskedSizeAndReadsBackWhatWasCleared) {
  auto context = Offscreen(64, 48);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->VideoDriver(), "offscreen");
  EXPECT_EQ(context->DrawableWidth(), 64);
  EXPECT_EQ(context->DrawableHeight(), 48);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_NE(std::string(version).find("OpenGL ES 3"), std::string::npos) << version;

  // Bottom half red, top half blue: rows come back bottom-up.
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The scissor limits the second clear to rows 0 to 23 of 48; without it the red would cover the
  // blue as well.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 64, 24);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  std::vector<uint8_t> pixels = context->ReadPixelsRGBA();
  // Fatal on purpose: the indexing below would run past a shorter buffer.
  ASSERT_EQ(pixels.size(), 64u * 48u * 4u);
  // Four bytes a pixel, rows counted from the bottom: row 2, column 5 starts at byte (2 * 64 + 5)
  // * 4 = 532, in the red half. Row 45 is in the blue half.
  const uint8_t* bottom = &pixels[(2 * 64 + 5) * 4];
  const uint8_t* top = &pixels[(45 * 64 + 5) * 4];
  EXPECT_EQ(bottom[0], 255);
  EXPECT_EQ(bottom[2], 0);
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(top[3], 255);
}

// SDL's video start runs under LC_ALL=C (the input method then skips X11's compose table);
// the environment is the player's again afterwards, set or unset.
TEST(GlContext, OpeningLeavesTheLocaleOfTheEnvironmentAsItWas) {
  const char* before = std::getenv("LC_ALL");
  // Copied into a string because the pointer from `getenv` may not survive the `setenv` and
  // `unsetenv` calls below.
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  // The cast gives both entries the type `const char*`; with a bare `nullptr` the list's type
  // could not be deduced.
  for (const char* value : {"C.UTF-8", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(value ? value : "unset");
    if (value) {
      setenv("LC_ALL", value, 1);
    } else {
      unsetenv("LC_ALL");
    }
    {
      // The context is still open when the variable is read back, so the restoring must happen
      // during the opening, not at the close.
      auto context = Offscreen(16, 16);
      ASSERT_NE(context, nullptr);
      const char* after = std::getenv("LC_ALL");
      if (value) {
        ASSERT_NE(after, nullptr);
        EXPECT_STREQ(after, value);
      } else {
        EXPECT_EQ(after, nullptr) << after;
      }
    }
  }
  if (saved) {
    setenv("LC_ALL", saved->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// What starts other threads at start-up starts in afterVideoStart: video is up, the window is not
// open yet, and the environment is the player's again (a thread may read it from then on).
TEST(GlContext, AfterVideoStartRunsOnceWithVideoUpAndTheEnvironmentBack) {
  unsetenv("LC_ALL");
  GlContextSettings settings;
  settings.offscreen = true;
  settings.width = 16;
  settings.height = 16;
  int calls = 0;
  // Each starting value is the opposite of what is expected, so a callback that never ran cannot
  // pass. `locale` starts non-null for the same reason, as null is the answer wanted.
  bool videoUp = false;
  bool windowOpen = true;
  const char* locale = "not read";
  settings.afterVideoStart = [&] {
    ++calls;
    videoUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    windowOpen = SDL_GL_GetCurrentWindow() != nullptr;
    locale = std::getenv("LC_ALL");
  };
  auto context = GlContext::Create(settings);
  ASSERT_TRUE(context) << context.Error();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(videoUp);
  EXPECT_FALSE(windowOpen);
  EXPECT_EQ(locale, nullptr) << locale;
}

TEST(GlContext, AnOffscreenContextCanBeOpenedAgainAfterTheFirstCloses) {
  // The first context is destroyed at the end of its round, so the second opens only after a full
  // close.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto context = Offscreen(32, 32);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->DrawableWidth(), 32);
  }
}

// This pair must stay valid: the failure cases below join one good stage to one broken one. Both
// uniforms affect the output, since a linker may drop an unused one, and its location would then
// be -1, just like a missing name.
const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
uniform mat4 u_matrix;
void main() { gl_Position = u_matrix * vec4(a_position, 1.0); }
)";
const char* kFragment = R"(#version 300 es
precision mediump float;
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = u_color; }
)";

TEST(ShaderProgram, CompilesLinksAndFindsUniforms) {
  auto context = Offscreen(16, 16);
  ASSERT_NE(context, nullptr);
  auto program = ShaderProgram::Compile(kVertex, kFragment, "flat colour");
  ASSERT_TRUE(program) << program.Error();
  EXPECT_NE(program.Value().Id(), 0u);
  EXPECT_EQ(glIsProgram(program.Value().Id()), GL_TRUE);
  EXPECT_GE(program.Value().Uniform("u_color"), 0);
  EXPECT_GE(program.Value().Uniform("u_matrix"), 0);
  EXPECT_EQ(program.Value().Uniform("u_missing"), -1);
}

TEST(ShaderProgram, FailuresNameTheLabelTheStageAndCarryTheInfoLog) {
  auto context = Offscreen(16, 16);
  ASSERT_NE(context, nullptr);
  struct Case {
    const char* vertex;
    const char* fragment;
    const char* expected;
  };
  // The sources are named strings because the cases keep only their `c_str()` pointers, which must
  // stay valid through the loop.
  const std::string brokenFragment =
      "#version 300 es\nprecision mediump float;\nout vec4 o;\nvoid main() { o = undefinedName; "
      "}\n";
  const std::string brokenVertex = "#version 300 es\nvoid main() { gl_Position = 1; }\n";
  // The fragment reads a varying the vertex stage never writes: compiles, fails to link.
  const std::string unlinked =
      "#version 300 es\nprecision mediump float;\nin vec3 v_missing;\nout vec4 o;\n"
      "void main() { o = vec4(v_missing, 1.0); }\n";
  const Case cases[] = {{kVertex, brokenFragment.c_str(), "fragment stage failed to compile"},
                        {brokenVertex.c_str(), kFragment, "vertex stage failed to compile"},
                        {kVertex, unlinked.c_str(), "link failed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto program = ShaderProgram::Compile(c.vertex, c.fragment, "road surface");
    ASSERT_FALSE(program);
    EXPECT_NE(program.Error().find("'road surface'"), std::string::npos) << program.Error();
    EXPECT_NE(program.Error().find(c.expected), std::string::npos) << program.Error();
    // The placeholder must be absent, which shows that the driver's own message was passed on.
    EXPECT_EQ(program.Error().find("(no info log)"), std::string::npos) << program.Error();
  }
}

TEST(ShaderProgram, MovingHandsOverTheProgramAndTheLastOwnerFreesIt) {
  auto context = Offscreen(16, 16);
  ASSERT_NE(context, nullptr);
  auto compiled = ShaderProgram::Compile(kVertex, kFragment, "moved");
  ASSERT_TRUE(compiled);
  GLuint id = compiled.Value().Id();
  {
    // Covers both kinds of move: construction here, then assignment into an empty program. The
    // source's id drops to 0, so its destructor has nothing to delete.
    ShaderProgram owner = std::move(compiled.Value());
    EXPECT_EQ(compiled.Value().Id(), 0u);
    EXPECT_EQ(owner.Id(), id);
    ShaderProgram second;
    second = std::move(owner);
    EXPECT_EQ(second.Id(), id);
    EXPECT_EQ(glIsProgram(id), GL_TRUE);
  }
  // `second` has gone out of scope and deleted the program. The context is still open, so GL can
  // answer, and the program was never made current, which would have delayed the deletion.
  EXPECT_EQ(glIsProgram(id), GL_FALSE);
}

}  // namespace
