// The default mode of a file this process creates (0666 less the umask), the error of a failed write, the
// folders and the opening of an output, and the write that follows what standard output holds.

#include "cli/out_file.h"

#include <sys/stat.h>

#include <string>

#include "cli/inputs.h"
#include "cli/output.h"
#include "cli/run_files.h"
#include "platform/files.h"

namespace varnel::cli {

mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

Error writing_failed(std::string_view path, const Error& write_error) {
  const auto& causes = write_error.causes();
  return Error::wrap_text("writing " + display_path(path), causes.empty() ? write_error.message() : causes.back());
}

Error writing_failed(std::string_view path, const files::WriteError& write_error) {
  if (write_error.file_in_place()) return write_error;
  return writing_failed(path, static_cast<const Error&>(write_error));
}

std::expected<void, Error> make_folders_of(std::string_view path) {
  if (const auto& refusal = run_files::refusal()) return std::unexpected(Error(*refusal));
  return files::create_directories(files::parent_directory(path));
}

std::expected<files::OutputFile, Error> open_output(std::string_view path, std::string_view fallback_name) {
  auto file = files::OutputFile::open(path, fallback_name);
  if (file) run_files::note_output(*file, "the output file " + display_path(path));
  return file;
}

std::expected<void, files::WriteError> write_output(files::OutputFile& file, std::string_view bytes,
                                                    files::FileMode mode, std::span<const files::FileId> never_over,
                                                    files::Replaces replaces) {
  if (const auto& refusal = run_files::refusal()) return std::unexpected(files::WriteError(Error(*refusal)));
  (void)flush_stdout();  // a failure is kept, and ends the run when it is done
  return file.write(bytes, mode, never_over, replaces);
}

}  // namespace varnel::cli
