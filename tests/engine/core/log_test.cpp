/*
 * Checks two promises of the log: text from outside stays on one line with its control characters
 * written as visible escapes, and a failure reported over and over is folded into one line plus a
 * count. Both tests log through the normal calls and read the result back from a LogCapture, whose
 * lines are indexed from the first thing logged after it was made.
 */
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::Log;
using engine::LogCapture;
using engine::RepeatedError;

TEST(Log, NoTextFromOutsideBreaksALineOrReachesTheTerminalAsAnEscape) {
  struct Case {
    const char* text;
    const char* written;
  };
  // The literals are split after \x07 and \x9b because a hex escape swallows each hex digit that
  // follows it: the "de" of "del" would become part of the number.
  const Case cases[] = {
      {"name\nerror: [prefs] FAKE", "name\\nerror: [prefs] FAKE"},
      {"red \x1b[31mtext\x1b[0m", "red \\x1b[31mtext\\x1b[0m"},
      {"cr\rtab\tbell\x07"
       "del\x7f",
       "cr\\rtab\\tbell\\x07del\\x7f"},
      // U+009B, the one-character CSI, as UTF-8; other accented text passes as it is.
      {"csi \xc2\x9b"
       "31m caf\xc3\xa9",
       "csi \\xc2\\x9b31m caf\xc3\xa9"},
      // Backslashes stay: a name escaped on purpose is not escaped twice.
      {"C:\\games a\\nb", "C:\\games a\\nb"},
      {"plain line", "plain line"},
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(Log::Printable(c.text), c.written);
    Log::Error(std::string("[scenes] object '") + c.text + "'");
  }
  ASSERT_EQ(log.Lines().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(log.Lines()[i].text, std::string("[scenes] object '") + cases[i].written + "'");
  }
  // Unlike Printable, Escape doubles a backslash, so an escaped newline and a typed backslash-n
  // stay distinguishable.
  EXPECT_EQ(Log::Escape("a\\b\nc"), "a\\\\b\\nc");
}

TEST(Log, ARepeatedFailureIsOneLineThenOneWithItsCount) {
  LogCapture log;
  {
    RepeatedError full;
    // The first report writes the line; the other 6,010 are only counted until Clear.
    for (int i = 0; i < 6011; ++i)
      full.Report("[analytics] cannot queue 'level_finish': disk full");
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(full.Repeats(), 6010);
    full.Clear();
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1].text,
              "[analytics] cannot queue 'level_finish': disk full (and 6,010 more)");
    // Once cleared, the next failure is news again; a single one needs no count.
    full.Report("[analytics] cannot queue 'level_start': disk full");
    full.Clear();
    EXPECT_EQ(log.Lines().size(), 3u);
    // Line index 3 comes from the first of these, index 4 from the destructor at the closing
    // brace.
    full.Report("[analytics] again");
    full.Report("[analytics] again");
  }
  ASSERT_EQ(log.Lines().size(), 5u) << "the count is written when the reporter goes";
  EXPECT_EQ(log.Lines()[4].text, "[analytics] again (and 1 more)");
  EXPECT_EQ(log.ErrorCount(), 5);
  EXPECT_EQ(RepeatedError::Grouped(0), "0");
  EXPECT_EQ(RepeatedError::Grouped(999), "999");
  EXPECT_EQ(RepeatedError::Grouped(1000), "1,000");
  EXPECT_EQ(RepeatedError::Grouped(1234567), "1,234,567");
}

}  // namespace
