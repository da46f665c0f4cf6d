// Internal invariants stay checked in the tested build (which has -DNDEBUG): breaking one stops
// the program with a line that says which.

#include "engine/base/result.h"
#include "engine/core/engine.h"
#include "engine/core/handle_table.h"
#include "engine/core/object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using engine::Engine;
using engine::Result;

// The smallest type that has a handle, for the case that gives one back twice.
struct Thing : engine::Object {};

TEST(InvariantDeathTest, BrokenInvariantsStopWithALineThatSaysWhich) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas capture nothing. Each runs only
    // inside the death test's child process.
    void (*breakIt)();
    const char* line;
  };
  const Case cases[] = {
      {"the value of a failed result",
       [] {
         Result<int> failed = Result<int>::Failure("scenes/Main.json: no such scene file");
         (void)failed.Value();
       },
       "the value of a failed Result was read"},
      {"the running engine when there is none", [] { (void)Engine::Current(); },
       "no engine is running"},
      {"a second engine",
       [] {
         Engine first;
         Engine second;
       },
       "only one engine runs at a time"},
      {"a handle given back twice",
       [] {
         auto thing = std::make_unique<Thing>();
         engine::Handle handle = thing->GetHandle();
         thing.reset();
         // Destroying the object has already given its handle back, so this is the second time.
         engine::HandleTable::Instance().Remove(handle);
       },
       "a handle was given back twice"},
  };
  // In this style each child starts the test program afresh instead of continuing from a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_DEATH(c.breakIt(), std::string("invariant broken: ") + c.line);
  }
  EXPECT_EQ(Engine::TryCurrent(), nullptr) << "nothing of the broken runs is left here";
}

TEST(InvariantDeathTest, TheLineNamesTheSourceFileFromItsFolder) {
  // The pattern wants the path to begin right after "at ", so a build folder in front of it would
  // fail.
  EXPECT_DEATH((void)Engine::Current(), "at engine/core/engine.cpp:[0-9]+");
}

}  // namespace
