// The control channel of wwsim: one command per line, e.g.
// "fault 127.0.0.2 hang", "data 127.0.0.2 data_no_gas.json", "quit".
#pragma once

#include <QString>

class SimServer;

struct SimCommandResult
{
    bool ok = true;
    bool quit = false;
    QString output; // lines to print, each ending in "\n"
};

SimCommandResult RunSimCommand(SimServer &server, const QString &line);
