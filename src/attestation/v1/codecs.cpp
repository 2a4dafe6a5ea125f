// The 32-bit floats of the verifier's records: rounding a JSON number's decimal text to the nearest float, and a
// float's shortest decimal wire form.

#include "attestation/v1/codecs.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/json/number.h"

namespace varnel::v1 {

float round_to_f32(const std::string& number_text) {
  float f = 0;
  const char* first = number_text.data();
  const auto [end, ec] = std::from_chars(first, first + number_text.size(), f);
  (void)end;
  if (ec != std::errc::result_out_of_range) return f;
  // Past the float range either way: an infinity above it, a signed zero below it.
  const bool negative = !number_text.empty() && number_text.front() == '-';
  if (std::fabs(json::to_double(number_text).value_or(0.0)) > 1.0)
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return negative ? -0.0f : 0.0f;
}

json::Value f32_wire_form(float f) {
  if (!std::isfinite(f)) return json::Value::null();
  char buf[32];  // room for every float's shortest form
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  (void)ec;
  return json::Value::number(std::string(buf, end));
}

}  // namespace varnel::v1
