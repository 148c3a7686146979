// Qt's own Dutch texts, so that its standard buttons and dialogs read "Ja",
// "Nee", "Opslaan", "Annuleren" like the rest of the program. The same
// catalogue (qtbase_nl.qm) serves every platform: the installer puts it in
// "translations" beside the program, a Linux system has it in Qt's own
// translations folder.
#pragma once

#include <QStringList>

namespace QtTexts {

// Where the catalogue is looked for, in this order: "translations" beside the
// program, then Qt's own translations folder.
QStringList Folders();

// Loads qtbase_nl.qm from the first of `folders` that has it and installs it
// in the application. False when none has it (Qt's texts stay English).
bool Install(const QStringList &folders = Folders());

} // namespace QtTexts
