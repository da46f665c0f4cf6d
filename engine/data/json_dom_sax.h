#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace engine::data {

/// nlohmann's own DOM builder behind its SAX interface, for readers that check what they build:
/// a reader derives from it, counts nesting in its own start_object and start_array (with
/// EnterNesting), and hides any other callback it wants to see first.
class JsonDomSax {
 public:
  using Json = nlohmann::json;

  explicit JsonDomSax(Json& root) : _dom(root, false) {}

  bool null() { return _dom.null(); }
  bool boolean(bool value) { return _dom.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return _dom.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return _dom.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return _dom.number_float(value, text);
  }
  bool string(Json::string_t& value) { return _dom.string(value); }
  bool binary(Json::binary_t& value) { return _dom.binary(value); }
  bool key(Json::string_t& value) { return _dom.key(value); }
  bool end_object() {
    --_depth;
    return _dom.end_object();
  }
  bool end_array() {
    --_depth;
    return _dom.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return _dom.parse_error(position, token, error);
  }

 protected:
  /// One level deeper; the new depth (the document itself is level 1).
  int EnterNesting() { return ++_depth; }

  nlohmann::detail::json_sax_dom_parser<Json> _dom;

 private:
  int _depth = 0;
};

}  // namespace engine::data
