// The device file "wwdevices.cfg": everything the program remembers between
// runs. Plain text in the system's 8-bit encoding, every line ending in CR LF.
//
//   sel;4;interval;choice;opacity          header
//   PType;PName                            then one record of 4 lines
//   IP;MAC                                 per device, in list order
//   Optie
//   slot0;slot1;...;slot18;
//
// Slot values use the user's decimal separator. The functions here know
// nothing of windows: the main window turns DeviceFileData into its controls
// and back.
#pragma once

#include "platform/filefailure.h"
#include "store/device.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <vector>

struct DeviceFileData
{
    int selected = -1;       // header field 1, as stored (may lie outside the list)
    int linesPerRecord = 0;  // header field 2
    int interval = 2000;     // header field 3, poll interval in ms (not yet clamped)
    int miniChoice = 0;      // header field 4
    int opacity = -1;        // header field 5; apply only when 0 or more
    bool headerRead = false; // false when the file was missing or too short
    std::vector<TAdevice> devices;
};

// "wwdevices.cfg"
QString DeviceFileBaseName();
// The device file in the data folder; `create` makes a missing shared data
// folder (pass it when writing).
QString DeviceFilePath(bool create);

// Reads the bytes of a device file. A file of fewer than 5 lines is ignored
// altogether. Records are read only when the header's lines-per-record is
// greater than 3; a last record that is cut short is skipped.
DeviceFileData ParseDeviceFile(const QByteArray &bytes);
// Reads the file at path; a missing or unreadable file gives the defaults.
DeviceFileData ReadDeviceFile(const QString &path);

// The header's selection when it names an entry of the loaded list, else -1.
int SelectionInList(const DeviceFileData &data);

// The selector's text of an entry loaded from the file: PName + ";" + MAC_Net.
QString LoadedEntryText(const TAdevice &device);

// The bytes of a device file for these settings and devices.
QByteArray FormatDeviceFile(int selectedIndex, const QString &intervalText, int miniChoice,
                            int opacity, const std::vector<TAdevice> &devices);
QByteArray FormatDeviceFile(int selectedIndex, const QString &intervalText, int miniChoice,
                            int opacity, const std::vector<const TAdevice *> &devices);

// Replaces the file at path with bytes: written to a temporary file beside it
// and renamed over it, so that a failure never leaves a cut-off file and the
// old one stays as it was. On failure *error (when given) says why, in Dutch
// (WriteErrorReason), with the system's own words after it.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Why a file could not be written, as a Dutch sentence: from the kind of the
// system's error in the step that failed (a full disk, no permission, ...),
// else from the kind of step (open, write, rename) when that is unknown.
QString WriteErrorReason(FileFailure cause, QFileDevice::FileError step);

// Deletes what saves that were cut off (the program killed mid-save) left in
// folder: plain files named like the device file plus "." and six letters
// or digits, the save's temporary files. Nothing else is touched. Returns
// how many went.
int RemoveStaleSaveFiles(const QString &folder);

// The devices of the file as it is now (onDisk) that this copy of the
// program has never seen: in neither its own list (ours) nor the file as it
// last read or wrote it (known). Another program added them behind its back;
// a save keeps them. Devices are the same when their serials match (any
// letter case) or their addresses do.
std::vector<TAdevice> DevicesAddedElsewhere(const std::vector<TAdevice> &onDisk,
                                            const std::vector<const TAdevice *> &ours,
                                            const std::vector<TAdevice> &known);

// Deletes the file at path; true when it is gone (or was never there).
bool RemoveDeviceFile(const QString &path);

// The whole save step: with no devices the file is deleted (its settings are
// not kept either), otherwise it is replaced atomically.
bool SaveDeviceFile(const QString &path, int selectedIndex, const QString &intervalText,
                    int miniChoice, int opacity, const std::vector<const TAdevice *> &devices,
                    QString *error = nullptr);
