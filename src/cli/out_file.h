#pragma once
// What the commands that replace an --out file share beyond the atomic writer (platform/files.h).

#include <sys/types.h>

#include <string_view>

#include "platform/error.h"

namespace varnel::cli {

// The permissions a file created by this process gets by default: 0666 less the umask.
mode_t default_file_mode();

// A failed atomic write of `path` as a run reports it: "writing {path}" with the system's error as its
// cause, whichever step failed (the writer's own message may name its staging file instead).
Error writing_failed(std::string_view path, const Error& write_error);

}  // namespace varnel::cli
