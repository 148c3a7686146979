// The autostart entry: where it goes, how the program's path is written into
// it, and writing and removing it (in a temporary config folder, checked by
// desktop-file-validate).
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Tests the Autostart functions on a real file, with HOME and XDG_CONFIG_HOME pointing into a
// temporary folder so that the user's own autostart entry is not touched. Qt Test calls init and
// cleanup around every test function and every data row, so each starts without a config folder.
// The path and the quoting are checked as plain text first; writeAndRemove then takes an entry
// through its whole life on disk.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entryPath_data();
    void entryPath();
    void execArgument_data();
    void execArgument();
    void writeAndRemove_data();
    void writeAndRemove();
    void unwritableFolder();

private:
    // Made once with the test object and shared by all rows, which is why cleanup has to clear the
    // config folder.
    QTemporaryDir m_home;
    QByteArray m_savedHome;
    QByteArray m_savedConfig;
};

void TestAutostart::init()
{
    // If the folder could not be made its path is empty, and the config folder would then be
    // /config at the root.
    QVERIFY(m_home.isValid());
    // Both values must be read before they are overwritten below; cleanup puts them back.
    m_savedHome = qgetenv("HOME");
    m_savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + u"/config"_s).toLocal8Bit());
}

void TestAutostart::cleanup()
{
    qputenv("HOME", m_savedHome);
    qputenv("XDG_CONFIG_HOME", m_savedConfig);
    QDir(m_home.path() + u"/config"_s).removeRecursively();
}

void TestAutostart::entryPath_data()
{
    QTest::addColumn<QString>("configHome"); // "~" stands for the temporary home
    QTest::addColumn<QString>("expected");

    QTest::newRow("set") << u"~/elsewhere"_s << u"~/elsewhere/autostart/wattwacht.desktop"_s;
    // The slash already there must not be doubled in the result.
    QTest::newRow("trailing slash")
        << u"~/elsewhere/"_s << u"~/elsewhere/autostart/wattwacht.desktop"_s;
    // The fallback goes through HOME, which init has pointed at the temporary folder.
    QTest::newRow("empty") << QString() << u"~/.config/autostart/wattwacht.desktop"_s;
    QTest::newRow("relative is ignored") << u"conf"_s << u"~/.config/autostart/wattwacht.desktop"_s;
}

void TestAutostart::entryPath()
{
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    configHome.replace(u'~', m_home.path());
    // Replaces the value init set, for this row only, as cleanup restores the variable afterwards.
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    QCOMPARE(Autostart::EntryPath(), expected.replace(u'~', m_home.path()));
}

void TestAutostart::execArgument_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("written"); // as it stands in the file

    QTest::newRow("plain") << u"/usr/bin/wattwacht"_s << u"/usr/bin/wattwacht"_s;
    QTest::newRow("space") << u"/home/an/Mijn programma's/wattwacht"_s
                           << u"\"/home/an/Mijn programma's/wattwacht\""_s;
    // Two layers of escaping: inside the quotes $ becomes \$, and the desktop file's own string
    // rule doubles that backslash, so the file holds \\$.
    QTest::newRow("dollar") << u"/opt/a$b/wattwacht"_s << u"\"/opt/a\\\\$b/wattwacht\""_s;
    QTest::newRow("double quote") << u"/opt/a\"b/wattwacht"_s << u"\"/opt/a\\\\\"b/wattwacht\""_s;
    // One backslash becomes two by the quoting and four by the file's string rule.
    QTest::newRow("backslash") << u"/opt/a\\b/wattwacht"_s << u"\"/opt/a\\\\\\\\b/wattwacht\""_s;
    // A percent sign starts a field code in Exec and so is doubled, but it does not call for
    // quotes by itself.
    QTest::newRow("percent") << u"/opt/100%/wattwacht"_s << u"/opt/100%%/wattwacht"_s;
    QTest::newRow("percent quoted") << u"/opt/100 %/wattwacht"_s << u"\"/opt/100 %%/wattwacht\""_s;
}

void TestAutostart::execArgument()
{
    QFETCH(QString, program);
    QFETCH(QString, written);
    QCOMPARE(Autostart::ExecArgument(program), written);
}

void TestAutostart::writeAndRemove_data()
{
    QTest::addColumn<QString>("program");

    QTest::newRow("plain") << u"/usr/bin/wattwacht"_s;
    // Brings together a blank, an apostrophe, a dollar and a percent sign, so the validator judges
    // the quoting and the doubling in one line.
    QTest::newRow("awkward path") << u"/home/an/Mijn $programma's/100%/wattwacht"_s;
}

void TestAutostart::writeAndRemove()
{
    QFETCH(QString, program);
    const QString path = Autostart::EntryPath();
    QVERIFY(!Autostart::IsEnabled());
    // Removing what is not there is no failure.
    QVERIFY(Autostart::Disable());

    // The autostart folder does not exist yet.
    QString error;
    QVERIFY2(Autostart::Enable(program, &error), qPrintable(error));
    QVERIFY(Autostart::IsEnabled());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The newlines at both ends pin down the whole line: nothing may precede Exec= or follow the
    // /m argument.
    QVERIFY(text.contains(u"\nExec="_s + Autostart::ExecArgument(program) + u" /m\n"_s));

    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    // A missing validator fails the test instead of skipping the check.
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is missing");
    QProcess check;
    check.start(validator, {path});
    QVERIFY(check.waitForFinished());
    QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());

    // Writing again replaces the entry.
    QVERIFY(Autostart::Enable(program));
    QVERIFY(Autostart::Disable());
    // Disabling deletes the file itself; an entry merely marked as off would fail here.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!Autostart::IsEnabled());
}

void TestAutostart::unwritableFolder()
{
    // A file where the config folder should be: the folder cannot be made.
    QFile blocker(m_home.path() + u"/config"_s);
    // A plain file in the path stops even root from making the folder, which permission bits would
    // not.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!Autostart::Enable(u"/usr/bin/wattwacht"_s, &error));
    QVERIFY(error.contains(m_home.path()));
    QVERIFY(!Autostart::IsEnabled());
    // Removed here because cleanup only clears a folder of that name, and a file left behind would
    // block later writes.
    QVERIFY(blocker.remove());
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "test_autostart.moc"
