#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// The debug log: plain and error lines, written through spdlog to the console (in the developer
/// profile only) and handed to listeners (the trace writer, a log file, tests). Main thread only.
class Log {
 public:
  enum class Level { Info, Error };
  using Listener = std::function<void(Level, const std::string&)>;

  /// Writes a plain line.
  static void Info(std::string_view line);
  /// Writes an error line.
  static void Error(std::string_view line);
  /// Writes a line of the given level.
  static void Write(Level level, std::string_view line);

  /// Adds a listener; returns an id for RemoveListener.
  static int AddListener(Listener listener);
  /// Removes a listener added by AddListener.
  static void RemoveListener(int id);
  /// Turns printing to the console on or off (listeners always get every line). The player
  /// profile prints nothing either way.
  static void SetConsoleOutput(bool enabled);
  /// text with control characters written as escapes (\n, \r, \t, \xNN) and backslashes
  /// doubled: for names from outside (a scene name, a file name), which must not break a log line
  /// in two or forge one.
  static std::string Escape(std::string_view text);
  /// text with every control character (C0, DEL, and C1 as UTF-8) written as an escape (\n, \r,
  /// \t, \xNN) and everything else, backslashes included, as it is. Every line the log writes
  /// goes through it, so no text from outside can break a line in two, forge one, or reach a
  /// terminal as an escape sequence.
  static std::string Printable(std::string_view text);
  /// A duration for a log line: seconds to three significant digits ("1.5", "0.25", "1.76").
  static std::string Seconds(double seconds);
};

/// One kind of failure that may repeat many times (a queue that cannot write, a batch refused):
/// the first line is logged at once, the repeats are counted, and one line with their count
/// ("... (and 6,010 more)") follows when the failure clears or the object goes.
class RepeatedError {
 public:
  RepeatedError() = default;
  ~RepeatedError() { Clear(); }
  RepeatedError(const RepeatedError&) = delete;
  RepeatedError& operator=(const RepeatedError&) = delete;

  /// Logs line as an error if it is the first since the last Clear, else counts it.
  void Report(std::string_view line);
  /// The failure is over: logs the last repeat with the count of repeats, if there were any.
  void Clear();
  /// Repeats counted since the first line.
  long long Repeats() const { return _repeats; }

  /// count with thousands separated by commas ("6,010").
  static std::string Grouped(long long count);

 private:
  bool _reported = false;
  long long _repeats = 0;
  std::string _last;
};

/// Records every log line written while it lives; for tests and tools.
class LogCapture {
 public:
  struct Line {
    Log::Level level;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Every line so far, in order.
  const std::vector<Line>& Lines() const { return _lines; }
  /// Texts of the lines of one level.
  std::vector<std::string> Texts(Log::Level level) const;
  /// Texts of all lines.
  std::vector<std::string> Texts() const;
  /// Number of lines that contain needle.
  int Count(std::string_view needle) const;
  /// Number of error lines.
  int ErrorCount() const;
  /// Forgets the lines so far.
  void Clear() { _lines.clear(); }

 private:
  std::vector<Line> _lines;
  int _id;
};

}  // namespace engine
