#pragma once
// The files of a run, and the rule cat keeps over them ("input file is output file"): nothing is printed
// into a file the run reads or will replace. Standard output on one of them refuses the run before it
// writes or prints anything (status 1); standard error on one of them prints nothing there.
//
// A file joins as the run meets it, always through here: each file an argument names, before the command
// runs (note_named_files, from the command table); each input as it is opened (cli/inputs.h); each file
// an output would replace, as it is opened (cli/out_file.h). Standard output or standard error counts only
// where it is a regular file or a block device: what is printed on a terminal, pipe, FIFO, socket or
// other character device changes no file the run reads.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "platform/files.h"
#include "platform/output_file.h"

namespace varnel::cli::run_files {

// A file an argument names: `what` it is to the user ("the key file of --key"), and whether the run
// writes it (an output, a new seed) or reads it.
struct NamedFile {
  std::string what;
  Path path;
  bool written = false;
};

// A run's files are noted while it lasts: from begin(), which looks at standard output and standard
// error, until the value it gives goes. Outside a run (a handler called in-process by a test) nothing is
// noted and nothing is refused.
class [[nodiscard]] Run {
 public:
  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run();
};
Run begin();

// The files the arguments name, as they stand: each input the path leads to, and the file each output
// would replace (none for a new name, a stream or a descriptor it writes into).
void note_named_files(std::span<const NamedFile> files);
// The file open on `fd`, or the file `id`, known to the user as `what`.
void note_descriptor(int fd, std::string_view what);
void note(const files::FileId& id, std::string_view what);
// The file `out` would replace, if any: not a new name, nor a stream or descriptor it writes into.
void note_output(const files::OutputFile& out, std::string_view what);

// Where standard output is one of the run's files, the message that refuses the run: "refusing to print
// the result on standard output, which is {what}" of the first such file noted. Until then, none.
const std::optional<std::string>& refusal() noexcept;
// Whether standard error is one of the run's files: nothing is printed there.
bool stderr_is_run_file() noexcept;

}  // namespace varnel::cli::run_files
