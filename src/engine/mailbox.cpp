/*
 * Holds lines of text and a number that several threads can share, each behind its own mutex.
 * Methods such as Add() and Value() take FLock for their own duration, so each is one indivisible
 * step, but a sequence of calls is not: an index from IndexOf() may be stale by the time of
 * Delete(). Work that spans several steps goes between LockList() and UnLockList().
 */
#include "engine/mailbox.h"

#include <QFile>
#include <QMutexLocker>
#include <QStringConverter>
#include <QStringDecoder>

#include <stdexcept>

#include "replies/textlines.h"

namespace {

// Index checks of the list operations: a bad index is the caller's fault and
// reaches the caller as an exception (the lock is released on the way out).
void CheckIndex(const QStringList &list, int index, const char *what)
{
    // Valid indexes run from 0 to size - 1, so an empty list refuses every index.
    if (index < 0 || index >= list.size())
        throw std::out_of_range(std::string(what) + ": line index out of range");
}

int FindNoCase(const QStringList &list, const QString &s)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// TThreadStringList

TThreadStringList::~TThreadStringList()
{
    QMutexLocker lock(&FLock);
    FStringList.clear();
}

QStringList *TThreadStringList::LockList()
{
    // The lock stays held on return. The same thread must call UnLockList() when done and not use
    // the pointer after that.
    FLock.lock();
    // A QStringList always knows its size; the test stays for callers that
    // rely on "no list" meaning "the lock is not held".
    if (FStringList.size() < 0) {
        FLock.unlock();
        return nullptr;
    }
    return &FStringList;
}

void TThreadStringList::UnLockList()
{
    FLock.unlock();
}

int TThreadStringList::Add(const QString &S)
{
    QMutexLocker lock(&FLock);
    // Search and append share one lock, so two threads cannot both add the same line. Case is
    // ignored: with "Lamp" present, adding "lamp" returns -1 and changes nothing.
    if (FindNoCase(FStringList, S) >= 0)
        return -1;
    FStringList.append(S);
    return int(FStringList.size() - 1);
}

void TThreadStringList::AddStrings(const QStringList &Strings)
{
    QMutexLocker lock(&FLock);
    // Unlike Add(), this does not look for duplicates.
    FStringList.append(Strings);
}

void TThreadStringList::Delete(int Index)
{
    QMutexLocker lock(&FLock);
    CheckIndex(FStringList, Index, "Delete");
    FStringList.removeAt(Index);
}

int TThreadStringList::IndexOf(const QString &S) const
{
    QMutexLocker lock(&FLock);
    return FindNoCase(FStringList, S);
}

void TThreadStringList::Clear()
{
    QMutexLocker lock(&FLock);
    FStringList.clear();
}

bool TThreadStringList::LoadFromFile(const QString &FileName)
{
    QMutexLocker lock(&FLock);
    QFile file(FileName);
    // When the file cannot be opened the old lines stay. The lock is held during the reading, so
    // other threads wait for the disk.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // A byte order mark decides the encoding; without one the file is in the
    // system's 8-bit encoding.
    QString text;
    if (const auto enc = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*enc);
        text = decoder(data);
    } else {
        text = QString::fromLocal8Bit(data);
    }
    FStringList = SplitLines(text);
    return true;
}

int TThreadStringList::Count() const
{
    QMutexLocker lock(&FLock);
    return int(FStringList.size());
}

QString TThreadStringList::GetStrings(int Index) const
{
    QMutexLocker lock(&FLock);
    // Checked under the same lock as the access, so the list cannot shrink in between.
    CheckIndex(FStringList, Index, "GetStrings");
    return FStringList.at(Index);
}

void TThreadStringList::SetStrings(int Index, const QString &S)
{
    QMutexLocker lock(&FLock);
    CheckIndex(FStringList, Index, "SetStrings");
    FStringList[Index] = S;
}

QString TThreadStringList::Text() const
{
    QMutexLocker lock(&FLock);
    QString text;
    qsizetype size = 0;
    // Two extra characters per line for "\r\n": the lines "ab" and "c" need 4 + 3 = 7. The last
    // line gets a line break too, and an empty list gives an empty text.
    for (const QString &line : FStringList)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString &line : FStringList) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

void TThreadStringList::SetText(const QString &text)
{
    // Split outside the lock: it needs nothing shared.
    QStringList lines = SplitLines(text);
    QMutexLocker lock(&FLock);
    FStringList = std::move(lines);
}

QStringList TThreadStringList::Lines() const
{
    QMutexLocker lock(&FLock);
    // Returns a copy, which the caller can walk without the lock while others change the list.
    return FStringList;
}

void TThreadStringList::SetLines(const QStringList &lines)
{
    QMutexLocker lock(&FLock);
    FStringList = lines;
}

int TThreadStringList::Tag() const
{
    QMutexLocker lock(&FLock);
    return aTag;
}

void TThreadStringList::SetTag(int tag)
{
    QMutexLocker lock(&FLock);
    aTag = tag;
}

// ---------------------------------------------------------------------------
// TThreadInteger

quint32 TThreadInteger::Value() const
{
    QMutexLocker lock(&FLock);
    return Anum;
}

void TThreadInteger::SetValue(quint32 v)
{
    QMutexLocker lock(&FLock);
    Anum = v;
}

void TThreadInteger::OrBit(quint32 mask)
{
    QMutexLocker lock(&FLock);
    // Reading and writing under one lock keeps changes by other threads; Value() followed by
    // SetValue() could overwrite them.
    Anum |= mask;
}

void TThreadInteger::AndBit(quint32 mask)
{
    QMutexLocker lock(&FLock);
    // Keeps the bits that are set in the mask, so clearing a bit takes the inverted mask: 7 with
    // ~2 gives 5.
    Anum &= mask;
}
