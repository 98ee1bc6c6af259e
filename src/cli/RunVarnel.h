#pragma once

#include <iosfwd>

// The whole command line: parses the arguments, runs the command, returns the exit status
// (0 all done, 1 some files could not be recovered or the drive showed a message, 2 usage).
int RunVarnel(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
