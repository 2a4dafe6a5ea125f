// Filling a message text's holes with its values, in order.

#include "core/message.h"

namespace varnel::message {

std::string fill_holes(std::string_view pattern, std::span<const std::string_view> values) {
  std::string out;
  std::size_t from = 0;
  for (const std::string_view value : values) {
    const std::size_t hole = pattern.find("{}", from);
    if (hole == std::string_view::npos) break;
    out.append(pattern.substr(from, hole - from));
    out.append(value);
    from = hole + 2;
  }
  out.append(pattern.substr(from));
  return out;
}

}  // namespace varnel::message
