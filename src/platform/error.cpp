// The error report written to standard error ("Error:", then "Caused by:" and the causes), and the text of an
// operating-system error number.

#include "platform/error.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace varnel {
namespace {

void append_indented(std::string& out, std::string_view text, std::string_view indent) {
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    out.append(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    out.append(indent);
    start = nl + 1;
  }
}

}  // namespace

std::string format_error_report(const Error& e) {
  std::string out = "Error: ";
  out.append(e.message());
  const auto& causes = e.causes();
  if (!causes.empty()) {
    out.append("\n\nCaused by:");
    if (causes.size() == 1) {
      out.append("\n    ");
      append_indented(out, causes.front(), "    ");
    } else {
      for (std::size_t i = 0; i < causes.size(); ++i) {
        char index[32];
        std::snprintf(index, sizeof index, "\n%5zu: ", i);
        out.append(index);
        append_indented(out, causes[i], "       ");
      }
    }
  }
  out.push_back('\n');
  return out;
}

std::string os_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in `buf`.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace varnel
