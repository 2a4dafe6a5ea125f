#pragma once
// The checks of an identifier member of `min` to 128 characters, as edit cases: both bounds, length in
// characters rather than bytes, length before class, and the edges of the class identifier (an ASCII
// letter, then ASCII letters, digits, "-", ".", ":" or "_"). The message names the member alone, the last
// piece of `path`.

#include <string>
#include <string_view>
#include <vector>

#include "schemas/edit_cases.h"

namespace varnel::schemas::test {

inline std::vector<EditCase> identifier_cases(std::string_view path, int min) {
  const std::string member(path.substr(path.rfind('.') + 1));
  const std::string too_short = member + " violates min_length";
  const std::string too_long = member + " violates max_length";
  const std::string outside = member + " violates character_class identifier";
  const auto n = [](int count, char c) { return std::string(static_cast<std::size_t>(count), c); };
  std::vector<EditCase> cases = {
      {{{path, text("")}}, too_short},
      {{{path, text("a" + n(min - 1, 'b'))}}, "<ok>"},
      {{{path, text("a1-.:_" + n(min, 'b'))}}, "<ok>"},
      {{{path, text(n(128, 'a'))}}, "<ok>"},
      {{{path, text(n(129, 'a'))}}, too_long},
      {{{path, text(n(200, '1'))}}, too_long},  // length before class
      {{{path, text(repeated(kE, 129))}}, too_long},
      {{{path, text(repeated(kE, min))}}, outside},  // counted in characters, not bytes
      {{{path, text("1" + n(min, 'a'))}}, outside},
      {{{path, text("-" + n(min, 'a'))}}, outside},
      {{{path, text("_" + n(min, 'a'))}}, outside},
      {{{path, text("a b" + n(min, 'c'))}}, outside},
      {{{path, text("a/b" + n(min, 'c'))}}, outside},
  };
  if (min > 1) {
    cases.push_back({{{path, text(n(min - 1, 'a'))}}, too_short});
    cases.push_back({{{path, text(repeated(kE, min - 1))}}, too_short});  // enough bytes, too few characters
  }
  return cases;
}

}  // namespace varnel::schemas::test
