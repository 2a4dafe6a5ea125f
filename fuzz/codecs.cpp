// Base64 and hexadecimal: any text decodes or gives a message; decoding is canonical, so what decodes
// encodes back to the same text (hexadecimal in lowercase), and every byte string survives a round trip.

#include <string>

#include "fuzz_support.h"
#include "platform/base64.h"
#include "platform/hex.h"

using namespace varnel;

VARNEL_FUZZ_ENTRY(codecs) {
  const std::string_view text = fuzz::text_of(data, size);

  auto base64 = base64::decode(text);
  if (base64) {
    fuzz::require(base64::encode(*base64) == text, "decoded base64 encodes to the same text");
  } else {
    (void)base64.error().to_string();
  }
  fuzz::require(base64::decode(base64::encode(text)) == text, "base64 round trip");

  auto hex = hex::decode(text);
  if (hex) {
    std::string lower(text);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    fuzz::require(hex::encode(*hex) == lower, "decoded hexadecimal encodes to the same digits");
  } else {
    (void)hex.error().to_string();
  }
  fuzz::require(hex::decode(hex::encode(text)) == text, "hexadecimal round trip");
  return 0;
}
