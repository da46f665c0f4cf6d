#include "engine/data/json_file.h"

#include "engine/data/json_dom_sax.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace engine::data {

namespace {

using Json = nlohmann::json;

// The reason alone from one of nlohmann's messages, which come as "[json.exception.KIND.N] ..."
// and, for syntax, "parse error at line L, column C: ..." (the caller names the place itself).
std::string ReasonOf(const std::string& what) {
  std::string reason = what;
  if (!reason.empty() && reason[0] == '[') {
    size_t end = reason.find("] ");
    if (end != std::string::npos) reason = reason.substr(end + 2);
  }
  if (reason.rfind("parse error", 0) == 0) {
    size_t cut = reason.find(": ");
    if (cut != std::string::npos) reason = reason.substr(cut + 2);
  }
  return reason;
}

// nlohmann's own DOM builder, with two additions: it keeps the byte offset and the reason of a
// fault of any kind (the parser reports a number overflow as out_of_range, not as parse_error,
// and a throwing builder would lose the offset), and it refuses nesting past kMaxJsonDepth.
class LocatingSax : public JsonDomSax {
 public:
  using JsonDomSax::JsonDomSax;

  bool start_object(std::size_t count) { return Enter() && _dom.start_object(count); }
  bool start_array(std::size_t count) { return Enter() && _dom.start_array(count); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    // A number out of range is reported after its last digit; point at its first.
    bool number = error.id == 406 && !token.empty() && token.size() <= position;
    _position = number ? position - token.size() + 1 : position;
    _reason = ReasonOf(error.what());
    return JsonDomSax::parse_error(position, token, error);
  }

  /// Bytes read when the fault was found (the faulty byte is the last of them).
  size_t Position() const { return _position; }
  const std::string& Reason() const { return _reason; }
  /// True when the parse stopped on the depth limit (the parser then gives no offset itself).
  bool DepthFault() const { return _depthFault; }
  /// Records a fault found outside the parser's callbacks.
  void SetFault(size_t position, std::string reason) {
    _position = position;
    _reason = std::move(reason);
  }

 private:
  bool Enter() {
    if (EnterNesting() > kMaxJsonDepth) {
      _reason = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      _depthFault = true;
      return false;
    }
    return true;
  }

  bool _depthFault = false;
  size_t _position = 0;
  std::string _reason;
};

// The offset of the deepest-nesting bracket, for the depth fault (the parser does not say
// where it stopped when a callback refuses). Skips strings, as the parser does.
size_t OffsetOfDepth(const std::string& text, int depth) {
  int level = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++level > depth) return i + 1;
    } else if (c == ']' || c == '}') {
      --level;
    }
  }
  return text.size();
}

}  // namespace

Result<std::string> ReadTextFile(const std::string& path, size_t maxBytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return Result<std::string>::Failure(path + ": cannot open: " + std::strerror(errno));
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
  // Read in pieces rather than by the size the file claims: a device or a pipe claims none, and
  // the text never grows past maxBytes + one piece.
  std::string text;
  char piece[64 * 1024];
  for (;;) {
    size_t got = std::fread(piece, 1, sizeof piece, file);
    if (got > 0) {
      if (text.size() + got > maxBytes) {
        return Result<std::string>::Failure(path + ": larger than " + std::to_string(maxBytes) +
                                            " bytes, the most it may hold");
      }
      text.append(piece, got);
    }
    if (got < sizeof piece) break;
  }
  if (std::ferror(file)) {
    return Result<std::string>::Failure(path + ": cannot read: " + std::strerror(errno));
  }
  return text;
}

Result<nlohmann::json> ParseJson(const std::string& text, const std::string& label) {
  Json root;
  LocatingSax sax(root);
  bool parsed = false;
  // Nothing nlohmann throws on outside bytes may escape: every fault becomes the error below.
  try {
    parsed = Json::sax_parse(text, &sax);
  } catch (const std::bad_alloc&) {
    sax.SetFault(0, "too large to hold in memory");
  } catch (const nlohmann::json::exception& error) {
    sax.SetFault(0, ReasonOf(error.what()));
  }
  if (parsed) return root;
  if (sax.Reason().empty()) sax.SetFault(0, "could not be read");
  size_t offset = sax.DepthFault() ? OffsetOfDepth(text, kMaxJsonDepth) : sax.Position();
  offset = offset > 0 ? offset - 1 : 0;
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return Result<nlohmann::json>::Failure(label + ":" + std::to_string(line) + ":" +
                                         std::to_string(column) +
                                         ": not valid JSON: " + sax.Reason());
}

}  // namespace engine::data
