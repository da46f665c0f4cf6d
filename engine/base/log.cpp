/*
 * Turns each log line into printable text, prints it on stderr through spdlog when the console is
 * on and the developer profile is active, and then passes it to the listeners in the order they
 * were added. The settings, listeners and logger sit in one shared state that is created on first
 * use. RepeatedError and LogCapture are built on top: the first logs through Log::Error and holds
 * back repeats until it is cleared, the second is a listener that stores what it is handed.
 */
#include "engine/base/log.h"

#include "engine/base/profile.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace engine {
namespace {

struct LogState {
  std::vector<std::pair<int, Log::Listener>> listeners;
  // Only ever counts up, so the id of a removed listener is not given out again and a late second
  // removal hits nobody else.
  int nextId = 1;
  bool console = true;
  std::shared_ptr<spdlog::logger> logger;
  // A listener may log; lines written from inside a listener are not handed out again.
  bool dispatching = false;
};

// The logger is made on the first call, so logging needs no set-up step. The "_st" sink takes no
// lock, which fits the log's main-thread rule.
LogState& State() {
  static LogState state;
  if (!state.logger) {
    state.logger = std::make_shared<spdlog::logger>(
        "cargoroad", std::make_shared<spdlog::sinks::stderr_sink_st>());
    state.logger->set_pattern("%v");
    state.logger->set_level(spdlog::level::info);
  }
  return state;
}

}  // namespace

void Log::Info(std::string_view line) { Write(Level::Info, line); }
void Log::Error(std::string_view line) { Write(Level::Error, line); }

void Log::Write(Level level, std::string_view line) {
  LogState& state = State();
  // Escaped once, ahead of both outputs, so console and listeners get the same text.
  std::string text = Printable(line);
  // The player profile keeps the console quiet; listeners (the trace, a log file) still get
  // every line.
  if (state.console && IsDeveloperProfile()) {
    if (level == Level::Error) {
      // The text goes in as an argument, not as the format string, so braces in it are printed as
      // they stand.
      state.logger->error("error: {}", text);
    } else {
      state.logger->info("{}", text);
    }
  }
  // A line logged by a listener still reaches the console but stops here; otherwise a listener
  // that logs would call itself without end.
  if (state.dispatching) {
    return;
  }
  state.dispatching = true;
  // Copy: a listener may remove itself.
  auto listeners = state.listeners;
  // Since this walks the copy, a listener removed during the pass still gets this line, and one
  // added during it starts with the next.
  for (auto& [id, listener] : listeners) {
    listener(level, text);
  }
  state.dispatching = false;
}

int Log::AddListener(Listener listener) {
  LogState& state = State();
  int id = state.nextId++;
  state.listeners.emplace_back(id, std::move(listener));
  return id;
}

void Log::RemoveListener(int id) {
  auto& listeners = State().listeners;
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                 [id](const auto& entry) { return entry.first == id; }),
                  listeners.end());
}

void Log::SetConsoleOutput(bool enabled) { State().console = enabled; }

namespace {

// Bytes of the control character at text[i]: 1 for C0 and DEL, 2 for U+0080 to U+009F (the C1
// controls, CSI among them, that some terminals obey) written as UTF-8, 0 for anything else.
size_t ControlAt(std::string_view text, size_t i) {
  // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20 without
  // this cast.
  auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20 || byte == 0x7f) return 1;
  if (byte == 0xc2 && i + 1 < text.size()) {
    auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9f) return 2;
  }
  return 0;
}

// Control characters as escapes; backslashes doubled too when escapeBackslash.
std::string EscapeControls(std::string_view text, bool escapeBackslash) {
  static const char kHex[] = "0123456789abcdef";
  auto hex = [](std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && escapeBackslash) {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (size_t length = ControlAt(text, i); length > 0) {
      // Both bytes of a C1 control are written out, c2 9b as \xc2\x9b. The index then moves on by
      // one less than the length, as the loop adds the last step.
      for (size_t k = 0; k < length; ++k) hex(out, static_cast<unsigned char>(text[i + k]));
      i += length - 1;
    } else {
      out += c;
    }
  }
  return out;
}

bool HasControls(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (ControlAt(text, i) > 0) return true;
  }
  return false;
}

}  // namespace

// Doubling backslashes keeps a typed \n distinct from an escaped line break. The result holds no
// controls, so Write passes it on unchanged instead of escaping it twice.
std::string Log::Escape(std::string_view text) { return EscapeControls(text, true); }

std::string Log::Seconds(double seconds) {
  char text[32];
  // Large values turn to exponent form: 1234 gives "1.23e+03".
  std::snprintf(text, sizeof(text), "%.3g", seconds);
  return text;
}

std::string Log::Printable(std::string_view text) {
  // The common line has nothing to escape: keep it a plain copy.
  return HasControls(text) ? EscapeControls(text, false) : std::string(text);
}

void RepeatedError::Report(std::string_view line) {
  if (!_reported) {
    _reported = true;
    Log::Error(line);
    return;
  }
  ++_repeats;
  // Only the newest repeat is kept: after reports a, b and c, a is logged at once and Clear logs
  // "c (and 2 more)".
  _last.assign(line);
}

void RepeatedError::Clear() {
  if (_repeats > 0) Log::Error(_last + " (and " + Grouped(_repeats) + " more)");
  // Re-arms the object, so the next Report is logged at once again.
  _reported = false;
  _repeats = 0;
  _last.clear();
}

std::string RepeatedError::Grouped(long long count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: in 6010 that is before the
    // second digit, giving 6,010.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return count < 0 ? "-" + out : out;
}

LogCapture::LogCapture() {
  // The listener holds this object's address, so the destructor must remove it and the object
  // cannot be copied.
  _id = Log::AddListener([this](Log::Level level, const std::string& text) {
    _lines.push_back({level, text});
  });
}

LogCapture::~LogCapture() { Log::RemoveListener(_id); }

std::vector<std::string> LogCapture::Texts(Log::Level level) const {
  std::vector<std::string> texts;
  for (const Line& line : _lines) {
    if (line.level == level) {
      texts.push_back(line.text);
    }
  }
  return texts;
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> texts;
  for (const Line& line : _lines) {
    texts.push_back(line.text);
  }
  return texts;
}

// Counts lines, not matches: a line holding needle twice counts once, and an empty needle counts
// every line.
int LogCapture::Count(std::string_view needle) const {
  return static_cast<int>(std::count_if(_lines.begin(), _lines.end(), [&](const Line& line) {
    return line.text.find(needle) != std::string::npos;
  }));
}

int LogCapture::ErrorCount() const {
  return static_cast<int>(std::count_if(_lines.begin(), _lines.end(), [](const Line& line) {
    return line.level == Log::Level::Error;
  }));
}

}  // namespace engine
