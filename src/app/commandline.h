// The program's command line, read before any window or display server is
// needed: the window (with its "/m"), the recorder, the CSV export, help and
// the version.
#pragma once

#include <QString>
#include <QStringList>

#include "history/csvexport.h"

enum class RunMode { Window, SelfTest, Headless, Export, Help, Version, Mistake };

// The exit code of a command line the program does not accept.
inline constexpr int CommandLineMisused = 2;

struct CommandLine
{
    RunMode mode = RunMode::Window;
    // --minimized: the window starts minimised, as with "/m" as the first
    // argument (which the window reads itself).
    bool minimised = false;
    // --data-dir: the data folder, instead of the usual one.
    QString dataFolder;
    History::ExportRequest exportRequest;
    // What is wrong with it, in Dutch (RunMode::Mistake).
    QString mistake;
};

// Reads arguments, the program's name first.
CommandLine ParseCommandLine(const QStringList &arguments);

// The text of --help, in Dutch.
QString HelpText();
// The line of --version.
QString VersionText();
