// The data folder: where the device file and the LAN scan's transient file
// live. Every folder returned here ends with "/".
//
// 1. When the environment variable WATTWACHT_DATA_DIR is set and not empty,
//    it is the data folder, whatever else holds (demos and test harnesses use
//    it to get a throwaway folder). With `create` it is made if missing.
// 2. Otherwise the program's own folder, when it already holds a device file
//    and a new file can be created there (a copy that keeps its data beside
//    it). A build folder or an installed program holds none, so that `make
//    clean` or an update cannot take the devices and the history with it.
// 3. Otherwise "WW_Data" under the user's application-data folder
//    (QStandardPaths::GenericDataLocation, or the home folder when there is
//    none); it is created, with any missing parents, only when `create` is set.
//
// Tests replace the program folder and the shared application-data folder
// with the two overrides below (an empty text removes an override).
#pragma once

#include <QString>

// True when a new file can be created in folder. The probe file (random
// capital letters up to a name of 250 characters) is deleted again. A folder
// whose path with its delimiter already has 250 characters or more leaves no
// room for a probe and counts as not writable.
bool IsFolderWritable(const QString &folder);

QString DataFolder(bool create);

// The file of the data folder that holds the links to other systems (MQTT,
// the Prometheus endpoint, a credential file), each in a group of its own.
inline constexpr const char *IntegrationsBaseName = "wwkoppelingen.ini";

// Stands in for QCoreApplication::applicationDirPath().
void SetProgramFolderOverride(const QString &folder);
// Stands in for the shared application-data folder; "WW_Data/" is still
// appended to it.
void SetSharedFolderOverride(const QString &folder);
