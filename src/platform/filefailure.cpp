/*
 * Turns the system's last error number into a FileFailure in two steps: a table for the system
 * maps the number to a kind, then Refined looks at the path where the number leaves more than one
 * explanation. LastFileFailure joins the two, and takes the number first because looking at the
 * path makes system calls that can overwrite it. The Windows half and the errno half define the
 * same three functions, and only one half is compiled.
 */
#include "platform/filefailure.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#else
#include <cerrno>
#endif

namespace {

// The folder itself when it exists, else the nearest one above it that does.
QFileInfo NearestExisting(const QString &folder)
{
    QFileInfo info(folder);
    // Climbs one folder at a time: for /a/b/c with only /a present it passes /a/b and returns /a.
    // The break ends the climb where the parent is the path itself. The result may be a file, or
    // not exist at all, so callers check both.
    while (!info.exists() && !info.isRoot()) {
        const QString up = QDir::cleanPath(info.absolutePath());
        if (up == QDir::cleanPath(info.absoluteFilePath()))
            break;
        info = QFileInfo(up);
    }
    return info;
}

// The error number says too little: what stands at the path, or on the way
// to it, says more.
FileFailure Refined(FileFailure failure, const QString &path)
{
    if (path.isEmpty())
        return failure;
    switch (failure) {
    case FileFailure::FolderMissing:
    case FileFailure::NotAFolder: {
        // The folder that should hold the file; made absolute and cleaned so that it can be
        // compared as text below.
        const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
        const QFileInfo nearest = NearestExisting(folder);
        if (!nearest.exists())
            return FileFailure::FolderMissing;
        // For /data/x/y.csv where /data is a file, the climb stops at /data: a file stands where a
        // folder should be, whichever of the two kinds the number gave.
        if (!nearest.isDir())
            return FileFailure::NotAFolder;
        // If the climb ended above the wanted folder, part of the way is missing: /data exists but
        // /data/x does not. If the folder itself exists, the number's kind stands.
        return QDir::cleanPath(nearest.absoluteFilePath()) == folder ? failure
                                                                     : FileFailure::FolderMissing;
    }
    case FileFailure::Unknown:
    case FileFailure::NoPermission:
        // Windows refuses to open a folder as a file with a plain "access denied", so a refusal is
        // checked for a folder at the path.
        return QFileInfo(path).isDir() ? FileFailure::FolderInPlace : failure;
    default:
        return failure;
    }
}

} // namespace

#ifdef Q_OS_WIN

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's winerror.h does not have.
constexpr DWORD ErrorDiskQuotaExceeded = 1295;

// True when another handle keeps the file from being deleted or replaced.
bool HeldByAnother(const QString &path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Asks for the right to delete while sharing everything itself, so a sharing violation can
    // only come from how another handle was opened. OPEN_EXISTING keeps the test from creating the
    // file.
    const HANDLE h = CreateFileW(name.c_str(), DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(h);
    return false;
}

} // namespace

void ClearLastFileFailure()
{
    SetLastError(ERROR_SUCCESS);
}

FileFailure LastFileFailure(const QString &path)
{
    // Must stay the first statement: Refined and HeldByAnother both change the thread's last
    // error.
    const DWORD code = GetLastError();
    const FileFailure failure = Refined(FileFailureOfSystemError(code), path);
    // Replacing a file that another program holds open is refused as if it
    // were not permitted; the file itself tells which it was.
    if (failure == FileFailure::NoPermission && !path.isEmpty() && HeldByAnother(path))
        return FileFailure::InUse;
    return failure;
}

FileFailure FileFailureOfSystemError(unsigned long code)
{
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileFailure::DiskFull;
    case ErrorDiskQuotaExceeded:
        return FileFailure::QuotaUsedUp;
    case ERROR_FILE_TOO_LARGE:
        return FileFailure::FileTooLarge;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return FileFailure::NoPermission;
    case ERROR_WRITE_PROTECT:
        return FileFailure::ReadOnlyDisk;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return FileFailure::FolderMissing;
    case ERROR_DIRECTORY:
        return FileFailure::NotAFolder;
    case ERROR_FILENAME_EXCED_RANGE:
        return FileFailure::NameTooLong;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
        return FileFailure::DiskFault;
    case ERROR_TOO_MANY_OPEN_FILES:
        return FileFailure::TooManyOpen;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FileFailure::InUse;
    default:
        return FileFailure::Unknown;
    }
}

#else

void ClearLastFileFailure()
{
    // Library calls do not reset errno when they succeed, so an old value would otherwise be taken
    // for the next failure's.
    errno = 0;
}

FileFailure LastFileFailure(const QString &path)
{
    // Copied before Refined looks at the path, which can set errno anew.
    const int code = errno;
    return Refined(FileFailureOfSystemError(static_cast<unsigned long>(code)), path);
}

FileFailure FileFailureOfSystemError(unsigned long code)
{
    switch (static_cast<int>(code)) {
    case ENOSPC:
        return FileFailure::DiskFull;
    case EDQUOT:
        return FileFailure::QuotaUsedUp;
    case EFBIG:
        return FileFailure::FileTooLarge;
    case EACCES:
    case EPERM:
        return FileFailure::NoPermission;
    case EROFS:
        return FileFailure::ReadOnlyDisk;
    // When a file is being created, its own absence is no error, so this number points at the
    // folder.
    case ENOENT:
        return FileFailure::FolderMissing;
    case ENOTDIR:
        return FileFailure::NotAFolder;
    case EISDIR:
        return FileFailure::FolderInPlace;
    case ENAMETOOLONG:
        return FileFailure::NameTooLong;
    case EIO:
        return FileFailure::DiskFault;
    case EMFILE:
    case ENFILE:
        return FileFailure::TooManyOpen;
    // Linux gives this for writing to a program file that is being run.
    case ETXTBSY:
        return FileFailure::InUse;
    default:
        return FileFailure::Unknown;
    }
}

#endif
