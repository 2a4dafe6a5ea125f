#pragma once
// What the parts of the writer share: the test hooks, system calls retried when interrupted, whole
// writes and syncs, and the errors they report.

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/output_file.h"

namespace varnel::files::detail {

// The errno the test hook gives `step`, or 0.
int injected(testing::Step step);

// The random part of a staging name: 16 hexadecimal digits of the system's random bytes (or of the
// test hook); empty, with errno set, when there are none.
std::string staging_random_part();

// `call()` again while it fails with EINTR; its last result.
template <class Call>
int retrying(Call call) {
  int r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

// `call()` under `step`: the errno the hook injects, else the errno of a failed call, else 0.
template <class Call>
int step_errno(testing::Step step, Call call) {
  if (const int e = injected(step)) return e;
  return retrying(call) < 0 ? errno : 0;
}

// Writes all of `bytes`, repeating partial and interrupted writes and waiting out a descriptor that is
// not blocking; 0, the errno of a failure, or -1 for a write that wrote nothing.
int write_all(int fd, std::string_view bytes);

// fsync(2), repeated when interrupted: 0 or the errno.
int sync(int fd);

// `name` in `folder`, as a path: one slash between them.
std::string joined(std::string_view folder, std::string_view name);

// A path as messages show it.
std::string display(std::string_view path);

// `context` with the system's error `errnum` as its cause.
Error os_failure(std::string context, int errnum);

}  // namespace varnel::files::detail
