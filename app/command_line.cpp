/*
 * Judges option text without handing back the converted value. Fractional quantities go through
 * ReadFinite and then a range test, while levels and seeds are tested as strings of digits before
 * they are converted. Messages that quote the user's text escape it first.
 */
#include "app/command_line.h"

#include "engine/base/log.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace app::command_line {

namespace {

// Reads the whole text as a finite number; false for anything else (words, nan, inf, a trailing
// unit, a value beyond double range).
bool ReadFinite(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // refuse a good number.
  errno = 0;
  value = std::strtod(begin, &end);
  // "abc" leaves end at the start, "5s" leaves it on the s, and "1e999" sets ERANGE. The words inf
  // and nan do parse, which is why isfinite follows.
  if (end == begin || *end != '\0' || errno == ERANGE) return false;
  return std::isfinite(value);
}

std::string Shown(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::string CheckLevel(const std::string& text) {
  const std::string wanted = "a whole number from 1 to " + std::to_string(kMaxLevel) +
                             " is wanted, got '" + engine::Log::Escape(text) + "'";
  // Ten digits at most keep stoll from overflowing: 9999999999 fits in 64 bits and is then refused
  // by the range test. Signs and spaces fail the digit test.
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return wanted;
  }
  const long long value = std::stoll(text);
  if (value < 1 || value > kMaxLevel) return wanted;
  return "";
}

std::string CheckNumber(const std::string& text, double min, double max, const std::string& what) {
  double value = 0.0;
  if (ReadFinite(text, value) && value >= min && value <= max) return "";
  return what + " from " + Shown(min) + " to " + Shown(max) + " is wanted, got '" +
         engine::Log::Escape(text) + "'";
}

std::string CheckPositive(const std::string& text, double max, const std::string& what) {
  double value = 0.0;
  // Zero is excluded here, unlike in CheckNumber, where min itself passes.
  if (ReadFinite(text, value) && value > 0.0 && value <= max) return "";
  return what + " above 0 (at most " + Shown(max) + ") is wanted, got '" +
         engine::Log::Escape(text) + "'";
}

std::string CheckPath(const std::string& text) {
  return text.empty() ? "a path is wanted, got an empty one" : "";
}

std::string CheckSeed(const std::string& text) {
  const std::string wanted =
      "a whole number from 0 to 4294967295 is wanted, got '" + engine::Log::Escape(text) + "'";
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return wanted;
  }
  // The length test still lets 4294967296 through, so the 32-bit ceiling is compared in 64 bits.
  return std::stoull(text) > 4294967295ull ? wanted : "";
}

std::string CheckRunLength(double seconds, double dt) {
  if (seconds >= dt) return "";
  return "--seconds: at least one frame (" + Shown(dt) + " s, the frame delta) is wanted, got " +
         Shown(seconds);
}

void PrintError(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", engine::Log::Printable(message).c_str());
}

}  // namespace app::command_line
