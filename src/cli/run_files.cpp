// The files of a run compared, as they are noted, with the files standard output and standard error are
// open on.

#include "cli/run_files.h"

#include <sys/stat.h>
#include <unistd.h>


namespace varnel::cli::run_files {
namespace {

struct State {
  bool begun = false;
  std::optional<files::FileId> out, err;  // where each is a regular file or a block device
  std::optional<std::string> refusal;
  bool err_is_run_file = false;
};
State g_state;

// The file `st` describes, where printing into it would change it.
std::optional<files::FileId> printable_file(const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return std::nullopt;
  return files::FileId::of(st);
}

std::optional<files::FileId> printable_file(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return printable_file(st);
}

}  // namespace

Run begin() {
  g_state = State{true, printable_file(STDOUT_FILENO), printable_file(STDERR_FILENO), std::nullopt, false};
  return Run();
}

Run::~Run() { g_state = State{}; }

void note(const files::FileId& id, std::string_view what) {
  if (!g_state.begun) return;
  if (g_state.out == id && !g_state.refusal)
    g_state.refusal = "refusing to print the result on standard output, which is " + std::string(what);
  if (g_state.err == id) g_state.err_is_run_file = true;
}

void note_descriptor(int fd, std::string_view what) {
  if (const std::optional<files::FileId> id = printable_file(fd)) note(*id, what);
}

void note_named_files(std::span<const NamedFile> named) {
  for (const NamedFile& f : named) {
    if (!f.written) {
      struct stat st;
      if (::stat(f.path.c_str(), &st) == 0)
        if (const std::optional<files::FileId> id = printable_file(st)) note(*id, f.what);
      // "-" names standard input for most arguments that read. Where it is a file name instead, standard
      // input is left unread, and a run with standard output on it is refused all the same.
      if (f.path == "-") note_descriptor(STDIN_FILENO, f.what);
      continue;
    }
    // Resolved as its write will resolve it, creating nothing.
    if (auto out = files::OutputFile::open(f.path, "out")) note_output(*out, f.what);
  }
}

void note_output(const files::OutputFile& out, std::string_view what) {
  if (out.kind() != files::OutputFile::Kind::Staged) return;
  if (const std::optional<files::FileId> id = out.file_now()) note(*id, what);
}

const std::optional<std::string>& refusal() noexcept { return g_state.refusal; }

bool stderr_is_run_file() noexcept { return g_state.err_is_run_file; }

}  // namespace varnel::cli::run_files
