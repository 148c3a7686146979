// The texts of the device list's items and of the questions about them.
#pragma once

#include <QString>
#include <QStringList>

// The item of a device added while the program runs: name + "; " + MAC.
QString AddedItemText(const QString &name, const QString &macNet);

// True when one of the items reads, ignoring case, name + ";" + MAC (as
// the device file builds them) or name + "; " + MAC (as adding does).
bool IsListedDevice(const QStringList &itemTexts, const QString &name, const QString &macNet);

// The question after a failed connect, and the notice when the device was
// not found again.
QString RelocationQuestion(const QString &name, const QString &ip);
QString NotFoundNotice(const QString &name, const QString &macNet);
