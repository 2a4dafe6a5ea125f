#pragma once
// What the commands that write files share beyond the writer itself (platform/output_file.h).

#include <sys/types.h>

#include <expected>
#include <span>
#include <string_view>

#include "platform/error.h"
#include "platform/output_file.h"

namespace varnel::cli {

// The permissions a file created by this process gets by default: 0666 less the umask.
mode_t default_file_mode();

// A failed atomic write of `path` as a run reports it: "writing {path}" with the system's error as its
// cause, whichever step failed (the writer's own message may name its staging file instead).
Error writing_failed(std::string_view path, const Error& write_error);
// The same for the failure of a write; one that comes once the new file is in place keeps the writer's
// own message ("syncing {folder}", "removing {staging file}"), which does not say the write failed.
Error writing_failed(std::string_view path, const files::WriteError& write_error);

// Creates the missing folders of the file `path`. Error: "creating {folder}", the system's error as cause;
// nothing is made for a run whose standard output is one of its files (cli/run_files.h).
std::expected<void, Error> make_folders_of(std::string_view path);

// Opens `path` as an output (files::OutputFile::open); the file it would replace joins the run's files.
std::expected<files::OutputFile, Error> open_output(std::string_view path, std::string_view fallback_name);

// Writes `bytes` to `file`, never over a file of `never_over` (the run's keys and inputs), replacing what
// `replaces` allows; nothing for a run whose standard output is one of its files. Standard output is
// flushed first, so that bytes written through its descriptor (an output named /dev/stdout) follow what
// the run printed there before.
std::expected<void, files::WriteError> write_output(files::OutputFile& file, std::string_view bytes,
                                                    files::FileMode mode, std::span<const files::FileId> never_over,
                                                    files::Replaces replaces = files::Replaces::WhatIsThere);

}  // namespace varnel::cli
