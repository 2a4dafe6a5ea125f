// The program's main(): the descriptors it was given noted before it opens any, then the process
// arguments handed to run_program (cli/app.h).

#include "cli/app.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  varnel::files::note_given_descriptors();
  return varnel::cli::run_program(argc, argv);
}
