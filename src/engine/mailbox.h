// The two objects a request worker shares with the UI thread: the result
// mailbox (text lines with a tag) and the busy state (a small integer of
// bits). Every single operation takes the object's own lock.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include "replies/textlines.h" // SplitLines, which the mailbox uses for its text

class TThreadStringList
{
public:
    TThreadStringList() = default;
    ~TThreadStringList();
    TThreadStringList(const TThreadStringList &) = delete;
    TThreadStringList &operator=(const TThreadStringList &) = delete;

    // Takes the lock and hands out the inner list until UnLockList.
    QStringList *LockList();
    void UnLockList();

    // Appends S unless a line equal to it (ignoring letter case) is present:
    // then nothing is added and -1 comes back.
    int Add(const QString &S);
    void AddStrings(const QStringList &Strings);
    void Delete(int Index);
    int IndexOf(const QString &S) const;
    void Clear();
    bool LoadFromFile(const QString &FileName);

    int Count() const;
    QString GetStrings(int Index) const;
    void SetStrings(int Index, const QString &S);
    // All lines, each followed by CR LF.
    QString Text() const;
    // Replaces all lines, split at CR LF, CR or LF.
    void SetText(const QString &text);
    // A copy of all lines, taken under the lock.
    QStringList Lines() const;
    void SetLines(const QStringList &lines);

    int Tag() const;
    void SetTag(int tag);

private:
    mutable QMutex FLock;
    QStringList FStringList;
    int aTag = 0;
};

class TThreadInteger
{
public:
    TThreadInteger() = default;
    quint32 Value() const;
    void SetValue(quint32 v);
    void OrBit(quint32 mask);
    void AndBit(quint32 mask);

private:
    mutable QMutex FLock;
    quint32 Anum = 0;
};
