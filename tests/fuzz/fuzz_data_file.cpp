// Fuzz target: the binary data file (CBOR). Decoding outside bytes either gives a dictionary or
// an error that names the source; a dictionary that decodes encodes to bytes that decode and
// encode to the same bytes (bytes, not values: a NaN is never equal to itself).

#include "engine/platform/binary_dictionary.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::BinaryDictionary::Bytes bytes(data, data + size);
  auto decoded = engine::BinaryDictionary::Decode(bytes, "'fuzz.bin'");
  if (!decoded) {
    if (decoded.Error().find("'fuzz.bin'") == std::string::npos) {
      std::fprintf(stderr, "error names no file: %s\n", decoded.Error().c_str());
      std::abort();
    }
    return 0;
  }
  auto again = engine::BinaryDictionary::Decode(decoded.Value().Encode(), "again");
  if (!again || again.Value().Encode() != decoded.Value().Encode()) {
    std::fprintf(stderr, "an encoded dictionary does not decode to itself\n");
    std::abort();
  }
  return 0;
}
