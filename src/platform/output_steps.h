#pragma once
// What the parts of the writer share: the one result type of their steps, the test hooks, system calls
// retried when interrupted, whole writes and syncs, and the texts their failures end in.

#include <cerrno>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/output_file.h"

namespace varnel::files::detail {

// Why a step of the writer failed: the system's error number, and what could not be done where the call
// alone does not say it ("the replaced file's owner and group cannot be kept"). A write that wrote
// nothing, which no error number names, has errnum 0.
struct Failure {
  int errnum;
  std::string what{};

  // "<what>: <the system's text>", or either alone.
  std::string cause() const;
};

// Every step of the writer gives this: its value, or why it failed.
template <class T = void>
using Result = std::expected<T, Failure>;

inline std::unexpected<Failure> failure(int errnum, std::string what = {}) {
  return std::unexpected(Failure{errnum, std::move(what)});
}
// The failure of the system call that just failed.
inline std::unexpected<Failure> last_failure(std::string what = {}) { return failure(errno, std::move(what)); }

// A step that looks at entries others may change: its value, or none when what it looked at changed
// meanwhile (the caller decides again), or why it failed.
template <class T>
using Settled = Result<std::optional<T>>;
// The value of a settled step that has nothing else to give.
struct Done {};

// The errno the test hook gives `step`, or 0.
int injected(testing::Step step);

// `call()` again while it fails with EINTR; its last result.
template <class Call>
auto retrying(Call call) {
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

// `call()` under `step`: the errno the hook injects, else the errno of a failed call, else the call's
// result.
template <class Call>
Result<int> step(testing::Step s, Call call) {
  if (const int e = injected(s)) return failure(e);
  const int r = retrying(call);
  if (r < 0) return last_failure();
  return r;
}

// What `name` in `folder` holds, not followed if it is a link; none when nothing is there.
std::optional<FileId> held_at(int folder, const std::string& name);

// A descriptor that a call returned, or the failure of that call.
Result<Descriptor> opened(int fd);

// The random part of a staging name: 16 hexadecimal digits of the system's random bytes (or of the
// test hook).
Result<std::string> staging_random_part();

// Writes all of `bytes`, repeating partial and interrupted writes and waiting out a descriptor that is
// not blocking. A write that wrote nothing fails as "failed to write whole buffer".
Result<> write_all(int fd, std::string_view bytes);

// The longest name `folder`'s file system allows.
std::size_t longest_name(int folder);

// The longest start of `name` of at most `room` bytes that ends where a character ends, so that a name
// made of it stays UTF-8.
std::string_view fitted(std::string_view name, std::size_t room);

// `name` in `folder`, as a path: one slash between them.
std::string joined(std::string_view folder, std::string_view name);

// A path as messages show it.
std::string display(std::string_view path);

// `context` with `f` as its cause.
Error failed(std::string context, const Failure& f);

}  // namespace varnel::files::detail
