// The default mode of a file this process creates (0666 less the umask), and the error of a failed --out write.

#include "cli/out_file.h"

#include <sys/stat.h>

#include <string>

#include "cli/inputs.h"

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

}  // namespace varnel::cli
