// The two objects a worker shares with the UI thread: the line list with its
// tag, and the busy bits.
#include "engine/mailbox.h"
#include "engine/requests.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <stdexcept>

using namespace Qt::StringLiterals;

// Tests TThreadStringList and TThreadInteger, first from one thread for their values and then with
// extra threads for the locking. Waits on those threads have a time limit, so a lock that stays
// held gives a failed test and not a hang.
class TestMailbox : public QObject
{
    Q_OBJECT

private slots:
    void textRoundTrip_data();
    void textRoundTrip();
    void addIgnoresLetterCase();
    void indexOfIgnoresLetterCase();
    void badIndexThrowsAndReleasesLock_data();
    void badIndexThrowsAndReleasesLock();
    void lockListHoldsTheLock();
    void loadFromFile();
    void tagIsKeptApartFromLines();
    void busyBits_data();
    void busyBits();
    void concurrentOrBitsAreAtomic();
};

void TestMailbox::textRoundTrip_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("read");

    QTest::newRow("empty text") << QString() << 0 << QString();
    // Text() ends every line with CR LF, the last one too, also when the text written had no line
    // end.
    QTest::newRow("one line") << u"{\"a\":1}"_s << 1 << u"{\"a\":1}\r\n"_s;
    // Text does no duplicate test, unlike Add.
    QTest::newRow("lines differing in case") << u"Abc\nabc"_s << 2 << u"Abc\r\nabc\r\n"_s;
    // The final LF closes the second line and does not start an empty third one.
    QTest::newRow("LF becomes CR LF") << u"x;1\ny;2\n"_s << 2 << u"x;1\r\ny;2\r\n"_s;
    QTest::newRow("non-ASCII kept") << u"ssid;Café º"_s << 1 << u"ssid;Café º\r\n"_s;
}

void TestMailbox::textRoundTrip()
{
    QFETCH(QString, written);
    QFETCH(int, count);
    QFETCH(QString, read);

    TThreadStringList box;
    // SetText has to replace this line. If it appended, every count in the table would be one too
    // low.
    box.Add(u"old line"_s);
    box.SetText(written);
    QCOMPARE(box.Count(), count);
    QCOMPARE(box.Text(), read);
    // Reading back what was read gives the same lines again.
    TThreadStringList copy;
    copy.SetText(box.Text());
    QCOMPARE(copy.Lines(), box.Lines());
}

void TestMailbox::addIgnoresLetterCase()
{
    TThreadStringList box;
    // Add returns the index of the new line, or -1 when the line is already there in any letter
    // case, in which case the list stays as it is.
    QCOMPARE(box.Add(u"Wattwacht"_s), 0);
    QCOMPARE(box.Add(u"other"_s), 1);
    QCOMPARE(box.Add(u"WATTWACHT"_s), -1);
    // Case is also ignored outside ASCII: Ü and ü count as the same letter, so the next Add is
    // refused.
    QCOMPARE(box.Add(u"Ünïcode"_s), 2);
    QCOMPARE(box.Add(u"üNÏCODE"_s), -1);
    QCOMPARE(box.Lines(), (QStringList{u"Wattwacht"_s, u"other"_s, u"Ünïcode"_s}));

    // AddStrings takes everything, duplicates included.
    box.AddStrings({u"other"_s, u"OTHER"_s});
    // Three lines from Add plus the two from AddStrings.
    QCOMPARE(box.Count(), 5);
}

void TestMailbox::indexOfIgnoresLetterCase()
{
    TThreadStringList box;
    box.SetLines({u"a"_s, u"Bb"_s, u"bb"_s});
    // "Bb" and "bb" both match; the first of them is reported.
    QCOMPARE(box.IndexOf(u"BB"_s), 1);
    QCOMPARE(box.IndexOf(u"c"_s), -1);
    // Removes "Bb", so "bb" moves up from 2 to 1 and the same search gives the same index again.
    box.Delete(1);
    QCOMPARE(box.IndexOf(u"BB"_s), 1);
    box.SetStrings(0, u"z"_s);
    QCOMPARE(box.GetStrings(0), u"z"_s);
    box.Clear();
    QCOMPARE(box.Count(), 0);
}

void TestMailbox::badIndexThrowsAndReleasesLock_data()
{
    // 0 calls GetStrings, 1 calls SetStrings and any other value calls Delete.
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("index");
    // The list in the test has two lines, so 2 is the first index past the end.
    QTest::newRow("GetStrings past end") << 0 << 2;
    QTest::newRow("GetStrings negative") << 0 << -1;
    QTest::newRow("SetStrings past end") << 1 << 2;
    QTest::newRow("Delete past end") << 2 << 5;
}

void TestMailbox::badIndexThrowsAndReleasesLock()
{
    QFETCH(int, op);
    QFETCH(int, index);
    TThreadStringList box;
    box.SetLines({u"a"_s, u"b"_s});
    bool thrown = false;
    try {
        if (op == 0)
            box.GetStrings(index);
        else if (op == 1)
            box.SetStrings(index, u"x"_s);
        else
            box.Delete(index);
    } catch (const std::out_of_range &) {
        thrown = true;
    }
    QVERIFY(thrown);
    // The failed call must not have changed a line or added one.
    QCOMPARE(box.Lines(), (QStringList{u"a"_s, u"b"_s}));

    // The lock was released: another thread gets it without waiting forever.
    bool gotIt = false;
    // Count needs the lock, so it only returns when the exception has released it. gotIt can be a
    // plain bool because it is read after wait() has confirmed the end of the thread.
    QThread *t = QThread::create([&] { gotIt = box.Count() == 2; });
    t->start();
    QVERIFY(t->wait(5000));
    delete t;
    QVERIFY(gotIt);
}

void TestMailbox::lockListHoldsTheLock()
{
    TThreadStringList box;
    box.SetLines({u"a"_s});
    // The pointer leads to the list itself and not to a copy, as the count of 2 at the end shows.
    // It may be used only until UnLockList.
    QStringList *list = box.LockList();
    QVERIFY(list);
    list->append(u"b"_s);

    // Atomic because this thread reads it while the other one may still be running.
    std::atomic<bool> done{false};
    QThread *t = QThread::create([&] {
        box.SetTag(ResultCode::AddDevice); // must wait for UnLockList
        done = true;
    });
    t->start();
    // Here the timeout is the expected result: the thread must still be stuck in SetTag after 100
    // ms.
    QVERIFY(!t->wait(100));
    QVERIFY(!done.load());
    // Has to come before the wait below, since the other thread cannot finish while the list is
    // locked.
    box.UnLockList();
    QVERIFY(t->wait(5000));
    delete t;
    QCOMPARE(box.Tag(), ResultCode::AddDevice);
    QCOMPARE(box.Count(), 2);
}

void TestMailbox::loadFromFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(u"lines.txt"_s);
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Without a byte order mark the file is in the system's 8-bit encoding
    // (UTF-8 under a UTF-8 locale, the ANSI code page on Windows).
    f.write("eerste\r\ntweede\n" + u"derde €"_s.toLocal8Bit() + "\n");
    f.close();

    TThreadStringList box;
    // Loading must replace this line; it is not in the list expected afterwards.
    box.Add(u"weg"_s);
    QVERIFY(box.LoadFromFile(name));
    QCOMPARE(box.Lines(), (QStringList{u"eerste"_s, u"tweede"_s, u"derde €"_s}));
    // A file that cannot be read gives false and leaves the three lines loaded before in place.
    QVERIFY(!box.LoadFromFile(dir.filePath(u"missing.txt"_s)));
    QCOMPARE(box.Count(), 3);
}

void TestMailbox::tagIsKeptApartFromLines()
{
    TThreadStringList box;
    QCOMPARE(box.Tag(), 0);
    // Set before SetText and Clear, so that the last check shows neither of them resets it.
    box.SetTag(ResultCode::RawReply + CallType::Data);
    box.SetText(u"x"_s);
    box.Clear();
    QCOMPARE(box.Tag(), ResultCode::RawReply + CallType::Data);
}

void TestMailbox::busyBits_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<QList<quint32>>("orMasks");
    QTest::addColumn<quint32>("andMask");
    QTest::addColumn<quint32>("expected");

    // The argument is a mask and not a bit number: 4 sets the value 4, not bit 4 (16).
    QTest::newRow("OrBit 4 on 0") << 0u << QList<quint32>{4} << 0xFFFFFFFFu << 4u;
    QTest::newRow("OrBit 4 then 2") << 0u << QList<quint32>{4, 2} << 0xFFFFFFFFu << 6u;
    QTest::newRow("OrBit on worker alive") << 3u << QList<quint32>{4} << 0xFFFFFFFFu << 7u;
    // 3 & ~1 = 2: only the lowest bit goes, the other one stays.
    QTest::newRow("AndBit clears alive bit") << 3u << QList<quint32>{} << ~1u << 2u;
    QTest::newRow("high bits") << 0x80000000u << QList<quint32>{1} << 0xFFFFFFFFu << 0x80000001u;
}

void TestMailbox::busyBits()
{
    QFETCH(quint32, start);
    QFETCH(QList<quint32>, orMasks);
    QFETCH(quint32, andMask);
    QFETCH(quint32, expected);
    TThreadInteger busy;
    QCOMPARE(busy.Value(), 0u);
    busy.SetValue(start);
    // The OR masks go first and the AND mask last. A row that does not test AndBit passes
    // 0xFFFFFFFF, which changes nothing.
    for (quint32 m : orMasks)
        busy.OrBit(m);
    busy.AndBit(andMask);
    QCOMPARE(busy.Value(), expected);
}

void TestMailbox::concurrentOrBitsAreAtomic()
{
    // Each thread sets its own bit many times while the others clear theirs:
    // a read-modify-write without the lock would lose bits.
    TThreadInteger busy;
    QList<QThread *> threads;
    for (int b = 0; b < 4; ++b) {
        // b is captured by value because the loop changes it before the threads start. busy is
        // shared by reference and must outlive the threads, which the waits below take care of.
        threads << QThread::create([&busy, b] {
            const quint32 mask = 1u << b;
            for (int i = 0; i < 20000; ++i) {
                busy.OrBit(mask);
                busy.AndBit(~mask);
            }
            // The last word of each thread leaves its bit set, so four threads must end at 1 + 2 +
            // 4 + 8 = 0xF. Without the lock, one thread could read 0, another set its bit, and the
            // first write back 1, wiping out that bit.
            busy.OrBit(mask);
        });
    }
    // Starting the threads only when all of them exist makes their loops overlap more.
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        QVERIFY(t->wait(30000));
        delete t;
    }
    QCOMPARE(busy.Value(), 0xFu);
}

QTEST_GUILESS_MAIN(TestMailbox)
#include "test_mailbox.moc"
