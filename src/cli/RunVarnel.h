#pragma once

#include <iosfwd>

#include "cli/TerminalSeams.h"

// The whole command line: parses the arguments, runs the command, returns the exit status
// (0 all done, 1 some files could not be recovered or the drive showed a message, 2 usage).
// `terminal` tells whether progress may be drawn and questions asked; the default is a
// script's: neither.
int RunVarnel(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              const TerminalInfo& terminal = {});
