#pragma once
// The process entry: parse, convert, dispatch one handler, and turn its outcome into the exit status and,
// on failure, the error report on standard error.

namespace varnel::cli {

// Never ends the process and never lets an exception out: running out of memory anywhere ends the run
// with an error report and status 1, after the handler has released (and wiped) what it held.
int run_program(int argc, char** argv) noexcept;

}  // namespace varnel::cli
