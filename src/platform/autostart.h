// Starting with the desktop session: an XDG autostart entry that starts the
// program minimised ("/m") when the user logs in.
#pragma once

#include <QString>

namespace Autostart {

// The entry's file: $XDG_CONFIG_HOME/autostart/wattwacht.desktop, with
// ~/.config when XDG_CONFIG_HOME is unset, empty or not an absolute path.
QString EntryPath();

// The entry's text for the program at `program` (an absolute path).
QString EntryText(const QString &program);

// The program as a desktop entry's Exec key writes it: bare when that is
// safe, else in double quotes with the reserved characters escaped.
QString ExecArgument(const QString &program);

// True when the entry exists.
bool IsEnabled();

// Writes the entry for `program` (creating the folder), or removes it. On
// failure `error` (when given) says why; removing a missing entry succeeds.
bool Enable(const QString &program, QString *error = nullptr);
bool Disable(QString *error = nullptr);

} // namespace Autostart
