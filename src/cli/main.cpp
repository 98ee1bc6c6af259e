/*
 * Passes the command line to RunVarnel and returns its result as the exit status.
 */
#include <iostream>

#include "cli/RunVarnel.h"

int main(int argc, char** argv) {
    return RunVarnel(argc, argv, std::cout, std::cerr, DetectTerminal());
}
