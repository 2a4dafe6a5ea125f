// The program's main(): the process arguments handed to run_program (cli/app.h).

#include "cli/app.h"

int main(int argc, char** argv) { return varnel::cli::run_program(argc, argv); }
