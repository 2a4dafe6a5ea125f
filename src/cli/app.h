#pragma once
// The process entry: parse, convert, dispatch one handler, and turn its outcome into the exit status and,
// on failure, the error report on standard error.

namespace varnel::cli {

int run_program(int argc, char** argv);

}  // namespace varnel::cli
