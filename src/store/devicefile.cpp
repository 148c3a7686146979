/*
 * Turns the device file's bytes into settings and device records and back, and replaces or deletes
 * the file on disk. Reading runs from ReadDeviceFile through ParseDeviceFile, which has RecordAt
 * build each device from four lines. Saving runs from SaveDeviceFile through FormatDeviceFile to
 * WriteFileAtomically, or to RemoveFile when there are no devices. The reader and the writer share
 * one layout, so a change to the lines or fields of one needs the same change in the other.
 * DevicesAddedElsewhere compares lists in memory and leaves the merging to its caller.
 */
#include "store/devicefile.h"

#include "platform/filefailure.h"
#include "replies/numbers.h"
#include "replies/textlines.h"
#include "store/datafolder.h"
#include "store/fieldof.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// The whole text has to be a number: "12a" and an empty field both give the fallback.
int IntegerOr(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : fallback;
}

// Accepts the signed and the unsigned 32-bit range, so -1 is read as 4294967295, the same bits.
// AppendRecord writes the unsigned form back. Text that is no number, or lies outside both ranges,
// gives 0.
quint32 OptieOf(const QString &line)
{
    bool ok = false;
    const qlonglong v = line.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<quint32>::max())
        return 0;
    return static_cast<quint32>(v);
}

// The caller must make sure that lines first to first + 3 exist, since at() does not tolerate an
// index outside the list.
TAdevice RecordAt(const QStringList &lines, qsizetype first)
{
    TAdevice d;
    const QString &names = lines.at(first);
    d.PType = FieldOf(names, 1, true).toUpper();
    d.PName = FieldOf(names, 2, true);
    const QString &where = lines.at(first + 1);
    d.IP = FieldOf(where, 1, true);
    d.MAC = FieldOf(where, 2, true);
    d.Optie = OptieOf(lines.at(first + 2));
    const QString &slotLine = lines.at(first + 3);
    // Fields count from 1 and slots from 0, so slot 18 comes from field 19.
    for (int k = 0; k < TAdevice::SlotCount; ++k)
        d.SetStoredT(k, FieldOf(slotLine, k + 1, true));
    return d;
}

void AppendRecord(QString &out, const TAdevice &d)
{
    out += d.PType + QLatin1Char(';') + d.PName + LineEnd;
    out += d.IP + QLatin1Char(';') + d.MAC + LineEnd;
    out += QString::number(d.Optie) + LineEnd;
    // Every slot is followed by a semicolon, the last one too.
    for (const double v : d.Offset)
        out += FormatGeneral(v) + QLatin1Char(';');
    out += LineEnd;
}

QString Header(int selectedIndex, const QString &intervalText, int miniChoice, int opacity)
{
    // The fixed 4 is the number of lines AppendRecord writes for a device. ParseDeviceFile steps
    // from record to record by it, so the two must change together.
    return QString::number(selectedIndex) + QStringLiteral(";4;") + intervalText
           + QLatin1Char(';') + QString::number(miniChoice) + QLatin1Char(';')
           + QString::number(opacity) + LineEnd;
}

} // namespace

QString DeviceFileBaseName()
{
    return QStringLiteral("wwdevices.cfg");
}

QString DeviceFilePath(bool create)
{
    return DataFolder(create) + DeviceFileBaseName();
}

DeviceFileData ParseDeviceFile(const QByteArray &bytes)
{
    DeviceFileData data;
    QByteArray raw = bytes;
    // Drops a UTF-8 byte order mark, which could otherwise end up in header field 1 and make the
    // selection fall back to -1.
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    const QStringList lines = SplitLines(QString::fromLocal8Bit(raw));
    // Five lines are the header and one whole record. Returning here leaves headerRead false, by
    // which ReadDevices knows not to apply the defaults.
    if (lines.size() < 5)
        return data;

    const QString &header = lines.at(0);
    data.headerRead = true;
    data.selected = IntegerOr(FieldOf(header, 1, true), -1);
    data.linesPerRecord = IntegerOr(FieldOf(header, 2, true), 0);
    data.interval = IntegerOr(FieldOf(header, 3, true), 2000);
    data.miniChoice = IntegerOr(FieldOf(header, 4, true), 0);
    data.opacity = IntegerOr(FieldOf(header, 5, true), -1);

    if (data.linesPerRecord > 3) {
        const qsizetype step = data.linesPerRecord;
        // A record whose four lines are not all there (the file was cut off)
        // is left out; those before it stand.
        for (qsizetype first = 1; first + 3 < lines.size(); first += step)
            data.devices.push_back(RecordAt(lines, first));
    }
    return data;
}

DeviceFileData ReadDeviceFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ParseDeviceFile(f.readAll());
}

int SelectionInList(const DeviceFileData &data)
{
    if (data.selected < 0 || static_cast<size_t>(data.selected) >= data.devices.size())
        return -1;
    return data.selected;
}

QString LoadedEntryText(const TAdevice &device)
{
    return device.PName + QLatin1Char(';') + device.MAC_Net();
}

QByteArray FormatDeviceFile(int selectedIndex, const QString &intervalText, int miniChoice,
                            int opacity, const std::vector<const TAdevice *> &devices)
{
    QString out = Header(selectedIndex, intervalText, miniChoice, opacity);
    // Null entries are skipped and leave no record.
    for (const TAdevice *d : devices)
        if (d)
            AppendRecord(out, *d);
    return out.toLocal8Bit();
}

QByteArray FormatDeviceFile(int selectedIndex, const QString &intervalText, int miniChoice,
                            int opacity, const std::vector<TAdevice> &devices)
{
    std::vector<const TAdevice *> list;
    list.reserve(devices.size());
    // The reference matters: with a copy in d, the list would hold pointers to a loop variable
    // that is gone by the time they are used.
    for (const TAdevice &d : devices)
        list.push_back(&d);
    return FormatDeviceFile(selectedIndex, intervalText, miniChoice, opacity, list);
}

namespace {

// The reason of a failed step: the system's error is read before anything
// else can change it.
QString FailureText(const QSaveFile &f, const QString &path, QFileDevice::FileError fallback)
{
    const FileFailure cause = LastFileFailure(path);
    // A write can stop without QSaveFile recording an error. The caller's fallback then names the
    // step that failed.
    const QFileDevice::FileError step = f.error() != QFileDevice::NoError ? f.error() : fallback;
    QString text = WriteErrorReason(cause, step);
    if (!f.errorString().isEmpty())
        text += QStringLiteral("\n(") + f.errorString() + QLatin1Char(')');
    return text;
}

} // namespace

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    // With the fallback on, QSaveFile could write straight into the old file when no temporary
    // file can be made beside it. With it off, the open fails and the old file stays whole.
    f.setDirectWriteFallback(false);
    // Unbuffered, so that every byte is on disk before commit(): commit()
    // renames the file even when flushing a write buffer fails, which on a
    // full disk would put an empty or cut-off file in place of the old one.
    ClearLastFileFailure();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = FailureText(f, path, QFileDevice::OpenError);
        return false;
    }
    // A full disk first shows as a short write without an error; writing the
    // rest then fails with the cause ("No space left on device").
    for (qsizetype done = 0; done < bytes.size();) {
        // Cleared before every step, so that a cause left by an earlier operation is not reported
        // for this one.
        ClearLastFileFailure();
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error)
                *error = FailureText(f, path, QFileDevice::WriteError);
            f.cancelWriting();
            return false;
        }
        // After a short write the loop goes on where it stopped: 10 of 25 bytes written leaves 15,
        // starting at offset 10.
        done += qsizetype(n);
    }
    ClearLastFileFailure();
    if (!f.commit()) {
        if (error)
            *error = FailureText(f, path, QFileDevice::RenameError);
        return false;
    }
    return true;
}

QString WriteErrorReason(FileFailure cause, QFileDevice::FileError step)
{
    // Each known cause returns its own sentence. Unknown alone leaves this switch and gets a
    // sentence about the step instead.
    switch (cause) {
    case FileFailure::DiskFull:
        return QStringLiteral("De schijf is vol.");
    case FileFailure::QuotaUsedUp:
        return QStringLiteral("De schijfruimte die u toegewezen is, is op.");
    case FileFailure::FileTooLarge:
        return QStringLiteral("Het bestand wordt groter dan hier toegestaan is.");
    case FileFailure::NoPermission:
        return QStringLiteral("Geen toestemming om in de gegevensmap te schrijven.");
    case FileFailure::ReadOnlyDisk:
        return QStringLiteral("De gegevensmap staat op een schijf die alleen gelezen kan worden.");
    case FileFailure::FolderMissing:
        return QStringLiteral("De gegevensmap bestaat niet.");
    case FileFailure::NotAFolder:
        return QStringLiteral("De gegevensmap is geen map.");
    case FileFailure::FolderInPlace:
        return QStringLiteral("Op de plaats van het bestand staat een map.");
    case FileFailure::NameTooLong:
        return QStringLiteral("De naam van de gegevensmap is te lang.");
    case FileFailure::DiskFault:
        return QStringLiteral("De schijf meldt een lees- of schrijffout.");
    case FileFailure::TooManyOpen:
        return QStringLiteral("Er staan te veel bestanden tegelijk open.");
    case FileFailure::InUse:
        return QStringLiteral("Een ander programma heeft het bestand in gebruik.");
    case FileFailure::Unknown:
        break;
    }
    switch (step) {
    case QFileDevice::OpenError:
        return QStringLiteral("Het bestand kon niet aangemaakt worden.");
    case QFileDevice::RenameError:
        return QStringLiteral("Het oude bestand kon niet vervangen worden.");
    default:
        return QStringLiteral("Het bestand kon niet geschreven worden.");
    }
}

int RemoveStaleSaveFiles(const QString &folder)
{
    // Escaping keeps the dot of the base name literal, and anchoring makes the whole name count:
    // "wwdevices.cfg.Ab12Cd" matches, "wwdevices.cfg.old" does not.
    static const QRegularExpression leftover(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(DeviceFileBaseName())
                                            + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir dir(folder);
    int removed = 0;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Links need a test of their own, because isFile() looks at the target of a link.
        if (info.isSymLink() || !info.isFile() || !leftover.match(info.fileName()).hasMatch())
            continue;
        if (QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

namespace {

// Empty serials or addresses never match each other. Two devices with different serials still
// count as the same when they share an address.
bool SameDevice(const TAdevice &a, const TAdevice &b)
{
    if (!a.MAC.isEmpty() && a.MAC.compare(b.MAC, Qt::CaseInsensitive) == 0)
        return true;
    return !a.IP.isEmpty() && a.IP == b.IP;
}

} // namespace

std::vector<TAdevice> DevicesAddedElsewhere(const std::vector<TAdevice> &onDisk,
                                            const std::vector<const TAdevice *> &ours,
                                            const std::vector<TAdevice> &known)
{
    std::vector<TAdevice> added;
    for (const TAdevice &d : onDisk) {
        const auto same = [&d](const TAdevice &other) { return SameDevice(d, other); };
        // The last test looks at what was already collected, so a device listed twice on disk is
        // added once, as its first record. The wrapper for ours skips null pointers.
        if (std::any_of(ours.cbegin(), ours.cend(),
                        [&same](const TAdevice *o) { return o && same(*o); })
            || std::any_of(known.cbegin(), known.cend(), same)
            || std::any_of(added.cbegin(), added.cend(), same))
            continue;
        added.push_back(d);
    }
    return added;
}

namespace {

bool RemoveFile(const QString &path, QString *error)
{
    // exists() follows links and is false for one whose target is gone. The second test makes sure
    // that such a link is still removed.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    QFile f(path);
    if (f.remove())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

} // namespace

bool RemoveDeviceFile(const QString &path)
{
    return RemoveFile(path, nullptr);
}

bool SaveDeviceFile(const QString &path, int selectedIndex, const QString &intervalText,
                    int miniChoice, int opacity, const std::vector<const TAdevice *> &devices,
                    QString *error)
{
    // Here *error gets only Qt's own text on failure, without a sentence from WriteErrorReason.
    if (devices.empty())
        return RemoveFile(path, error);
    return WriteFileAtomically(
        path, FormatDeviceFile(selectedIndex, intervalText, miniChoice, opacity, devices), error);
}
