/*
 * Turns each event into one line of JSON and hands it to the open file and to every sink. One
 * shared state holds the file, the sinks and the counter. The first successful OpenFile, or the
 * first AddSink, also hooks the log, so that log messages become events. TraceCapture is a sink
 * that stores what it receives.
 */
#include "engine/core/trace.h"

#include "engine/base/log.h"
#include "engine/core/engine.h"

#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct TraceState {
  std::ofstream file;
  std::vector<std::pair<int, Trace::Sink>> sinks;
  int nextId = 1;
  uint64_t count = 0;
  int logListener = 0;
  bool recording = false;
};

TraceState& State() {
  static TraceState state;
  return state;
}

// Times go out rounded to the microsecond: short lines, and the same text on every compiler.
double Rounded(double seconds) { return std::round(seconds * 1e6) / 1e6; }

void EnsureLogListener() {
  TraceState& state = State();
  // Zero means not yet installed. The listener stays after Close or RemoveSink and does nothing
  // while Trace::Enabled() is false.
  if (state.logListener == 0) {
    state.logListener = Log::AddListener([](Log::Level level, const std::string& text) {
      if (Trace::Enabled()) {
        Trace::Record(level == Log::Level::Error ? "error" : "log", {{"text", text}});
      }
    });
  }
}

}  // namespace

bool Trace::OpenFile(const std::string& path) {
  TraceState& state = State();
  // open() fails on a stream that is still open, so an earlier file is closed first.
  state.file.close();
  // Binary mode keeps each line end a single byte on every platform.
  state.file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!state.file) {
    Log::Error("[trace] cannot write the trace file '" + path + "'");
    return false;
  }
  EnsureLogListener();
  return true;
}

void Trace::Close() {
  TraceState& state = State();
  if (state.file.is_open()) {
    state.file.flush();
    state.file.close();
  }
}

int Trace::AddSink(Sink sink) {
  TraceState& state = State();
  EnsureLogListener();
  int id = state.nextId++;
  state.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Trace::RemoveSink(int id) {
  auto& sinks = State().sinks;
  for (auto it = sinks.begin(); it != sinks.end(); ++it) {
    if (it->first == id) {
      sinks.erase(it);
      return;
    }
  }
}

bool Trace::Enabled() {
  const TraceState& state = State();
  return state.file.is_open() || !state.sinks.empty();
}

void Trace::Record(std::string_view kind, const Fields& fields) {
  TraceState& state = State();
  // An event recorded by a sink, or caused by a log message it writes, is dropped here instead of
  // recursing without end.
  if (!Enabled() || state.recording) {
    return;
  }
  state.recording = true;
  Fields event = Fields::object();
  if (Engine* engine = Engine::TryCurrent()) {
    const Engine::TimeState& ts = engine->TimeStateRef();
    event["frame"] = ts.frameCount;
    event["time"] = Rounded(ts.time);
    event["unscaled"] = Rounded(ts.unscaledTime);
  } else {
    event["frame"] = 0;
    event["time"] = 0.0;
    event["unscaled"] = 0.0;
  }
  event["kind"] = std::string(kind);
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      // A field named like a common one, such as "time", replaces its value.
      event[it.key()] = it.value();
    }
  }
  // Invalid UTF-8 is replaced; the default handler would throw.
  std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (state.file.is_open()) {
    state.file << line << '\n';
  }
  // Iterating over a copy lets a sink add or remove sinks. One removed during the loop still gets
  // this event.
  auto sinks = state.sinks;
  for (auto& [id, sink] : sinks) {
    sink(line, event);
  }
  ++state.count;
  state.recording = false;
}

uint64_t Trace::Count() { return State().count; }

TraceCapture::TraceCapture() {
  // The sink captures this, so the object must stay at its address and the destructor must remove
  // the sink.
  _id = Trace::AddSink([this](const std::string& line, const Trace::Fields& event) {
    _lines.push_back(line);
    _events.push_back(event);
  });
}

TraceCapture::~TraceCapture() { Trace::RemoveSink(_id); }

std::vector<Trace::Fields> TraceCapture::OfKind(std::string_view kind) const {
  std::vector<Trace::Fields> result;
  for (const auto& event : _events) {
    if (event.value("kind", "") == kind) result.push_back(event);
  }
  return result;
}

}  // namespace engine
