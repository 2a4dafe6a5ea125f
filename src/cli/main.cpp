#include "cli/app.h"

int main(int argc, char** argv) { return varnel::cli::run_program(argc, argv); }
