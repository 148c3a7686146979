// `wattwacht --headless`: the recorder without a window or display server.
#pragma once

namespace Headless {

// True when the command line asks for the headless recorder.
bool Wanted(int argc, char *argv[]);

// Runs it until SIGTERM, SIGINT or SIGHUP; makes its own QCoreApplication.
// Exit codes: 0 after a clean stop, 1 when there is nothing to poll (no
// device file, or no device in it), 2 when the history could not be written
// out, 3 when another copy (window or recorder) runs on the data folder.
int Run(int argc, char *argv[]);

enum ExitCode : int { Stopped = 0, NothingToPoll = 1, HistoryIncomplete = 2, FolderTaken = 3 };

} // namespace Headless
