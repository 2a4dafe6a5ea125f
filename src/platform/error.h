#pragma once
// The error value that carries a message and the chain of its causes, outermost first. The library's
// general error and the command layer's error value are both this type: a plain message, a context
// message around a failed result, or another error handed on with its own causes.

#include <concepts>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

// Any error type of the project: its display text, and the display texts of its sources in order.
template <class E>
concept ErrorLike = requires(const E& e) {
  { e.to_string() } -> std::convertible_to<std::string>;
  { e.sources() } -> std::convertible_to<std::vector<std::string>>;
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // `context` around `source`: the source's display text becomes the first cause, its own sources follow.
  template <ErrorLike E>
  static Error wrap(std::string context, const E& source) {
    Error e(std::move(context));
    e.causes_.push_back(source.to_string());
    for (std::string& s : source.sources()) e.causes_.push_back(std::move(s));
    return e;
  }
  // Another error handed on unchanged: its message is this error's message, its causes follow.
  template <ErrorLike E>
  static Error from(const E& source) {
    Error e(source.to_string());
    e.causes_ = source.sources();
    return e;
  }
  // `context` around a cause known only by its text (an operating-system error, a parser's message).
  static Error wrap_text(std::string context, std::string cause) {
    Error e(std::move(context));
    e.causes_.push_back(std::move(cause));
    return e;
  }

  const std::string& message() const noexcept { return message_; }
  const std::vector<std::string>& causes() const noexcept { return causes_; }

  std::string to_string() const { return message_; }
  std::vector<std::string> sources() const { return causes_; }

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

// The report written to standard error for an unhandled error: "Error: <message>", then, when there are
// causes, an empty line, "Caused by:" and the causes (four blanks before a single cause; a right-aligned
// index, ": " and the message for several), continuation lines indented to match; a final line feed.
std::string format_error_report(const Error& e);

// "<description> (os error N)", the text of an operating-system error number.
std::string os_error_text(int errnum);

}  // namespace varnel
