#pragma once

#include <string>

namespace app {

/// Checks of command-line values, each returning "" when the text is acceptable and otherwise one
/// line that says what is wanted. They run on the text before it is converted, so a value that
/// would not fit the option's type gets the same clear line as one out of range.
namespace command_line {

/// The largest level number the command line takes: one below the 32-bit ceiling, so that a win
/// can still count the level up.
inline constexpr int kMaxLevel = 2147483646;
/// The longest frame delta a run takes: the frame loop caps a real delta at a third of a second,
/// so a longer step would not be what runs.
inline constexpr double kMaxFrameDelta = 1.0 / 3.0;

/// A whole number from 1 to kMaxLevel, in decimal digits.
std::string CheckLevel(const std::string& text);
/// A finite decimal number from min to max (both included); what names the quantity.
std::string CheckNumber(const std::string& text, double min, double max, const std::string& what);
/// A finite decimal number above 0 (and at most max).
std::string CheckPositive(const std::string& text, double max, const std::string& what);
/// A path that is not empty.
std::string CheckPath(const std::string& text);
/// A seed: a whole number from 0 to 4294967295, in decimal digits.
std::string CheckSeed(const std::string& text);
/// The run's length against its frame delta: "" when seconds holds at least one frame of dt,
/// else a line naming --seconds.
std::string CheckRunLength(double seconds, double dt);

/// Prints "error: message" on stderr, with the message's control characters escaped as in the
/// log (a message may quote a file or an argument).
void PrintError(const std::string& message);

}  // namespace command_line
}  // namespace app
