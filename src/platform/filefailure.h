// Why the system refused to create, write or replace a file, as a kind the
// program can name to the user. Each system has its own error numbers
// (errno on Linux, the thread's last error on Windows); this is the one
// place that reads them.
#pragma once

#include <QString>

enum class FileFailure {
    Unknown,       // no error number, or one without a kind of its own
    DiskFull,
    QuotaUsedUp,   // the user's share of the disk
    FileTooLarge,
    NoPermission,
    ReadOnlyDisk,
    FolderMissing,
    NotAFolder,    // a file where the folder should be
    FolderInPlace, // a folder where the file should be
    NameTooLong,
    DiskFault,
    TooManyOpen,   // files open at once, in the program or the system
    InUse,         // another program holds the file
};

// Forgets the calling thread's last error, before the call whose failure
// is to be read.
void ClearLastFileFailure();

// The kind of the calling thread's last error, read right after the call on
// path failed. Where the error number alone cannot tell a missing folder
// from a file in its place, or a refused write from a folder in the file's
// place, the path is looked at.
FileFailure LastFileFailure(const QString &path);

// The kind of one of this system's error numbers.
FileFailure FileFailureOfSystemError(unsigned long code);
