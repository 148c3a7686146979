// The console of a program started from a command line. On Windows the
// program is a window program, which has no console of its own: the modes
// that write lines for a terminal (--headless, --export-csv) take over the
// console of the command line that started them. Elsewhere nothing to do.
#pragma once

namespace Console {

// True for an argument list that asks for a mode that writes to a terminal.
bool WantsTerminal(int argc, char *argv[]);

// Connects standard output and error to the console of the parent process
// when the arguments ask for a terminal and the streams are not already
// redirected somewhere, and writes both byte for byte (no "\r" added before
// '\n' on Windows). Call it first thing in main().
void AttachForArguments(int argc, char *argv[]);

} // namespace Console
