#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

/// The run trace: one JSON object a line, each with the frame, the scaled and unscaled time and a
/// kind, then the kind's own fields in order. Every subsystem writes its events through here.
/// With the same seed and input, two runs write the same bytes.
class Trace {
 public:
  using Fields = nlohmann::ordered_json;
  using Sink = std::function<void(const std::string& line, const Fields& event)>;

  /// Writes the trace to path (replacing it); returns false with a log error if it cannot open.
  static bool OpenFile(const std::string& path);
  /// Flushes and closes the file.
  static void Close();
  /// Adds a sink that gets every line (tests); returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  /// True when anything listens; callers may skip building fields otherwise.
  static bool Enabled();
  /// Records one event of kind with fields (an object, or null for none).
  static void Record(std::string_view kind, const Fields& fields = Fields::object());
  /// Number of events recorded so far.
  static uint64_t Count();
};

/// Records every trace event while it lives; for tests.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  const std::vector<Trace::Fields>& Events() const { return _events; }
  /// Events of one kind.
  std::vector<Trace::Fields> OfKind(std::string_view kind) const;
  const std::vector<std::string>& Lines() const { return _lines; }

 private:
  std::vector<Trace::Fields> _events;
  std::vector<std::string> _lines;
  int _id;
};

}  // namespace engine
