// The recorder's credential file: read only when no one but its owner may
// read or change it, found through systemd's credentials folder or the
// integrations file, and asked before the keyring (there is none here: the
// test has no session bus).
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "secrets/credentialfile.h"
#include "secrets/keyring.h"
#include "secrets/secretsource.h"

using namespace Secrets;
using namespace Qt::StringLiterals;

// Lets both types travel as columns of a test table, through addColumn and QFETCH.
Q_DECLARE_METATYPE(QFileDevice::Permissions)
Q_DECLARE_METATYPE(Secrets::CredentialProblem)

namespace {

// The accepted base that the refused cases widen with group or other bits.
constexpr QFileDevice::Permissions OwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadUser | QFileDevice::WriteUser;

// The secrets show what must survive reading: the token keeps its capitals, although the serial in
// its name is lowered, and the password keeps the blank in its middle, although blanks around it
// are dropped.
const QString Token = u"00112233445566778899AABBCCDDEEFF"_s;
const QString Password = u"geheim wachtwoord"_s;

// The file text and the lookups both take the name from here, so they ask for exactly what was
// written, whatever form BrokerPasswordKey gives the host.
QString BrokerKey()
{
    return BrokerPasswordKey(u"Broker.local"_s, 1883, u"wattwacht"_s);
}

// Sets the permissions only after writing and closing, so a mode without write permission can't
// stop the test from filling its own file. False when the file can't be opened or its permissions
// can't be set.
bool WriteFile(const QString &path, const QByteArray &text, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text);
    file.close();
    return file.setPermissions(permissions);
}

// Two entries among lines that must give none: a comment, an empty line and one without an equals
// sign. Line ends are CR LF and LF mixed, one entry has blanks around its equals sign and the
// other has not, and the serial is in capitals, so one text covers these forms of writing.
QByteArray Lines()
{
    return "# secrets of the recorder\r\n"
           "\n"
           + BrokerKey().toUtf8() + " = " + Password.toUtf8() + "\r\n"
           + "device-token/5C2FAF000081=" + Token.toUtf8() + "\n"
           + "no equals sign on this line\n";
}

} // namespace

// The tests share no files: each makes its own temporary folder. What they do share is the process
// environment, which init() resets.
class TestCredentialFile : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so a credentials folder from the caller's
    // environment or from foundWhereNamed() can't lead a later test to another file.
    void init() { qunsetenv(CredentialsDirectoryVariable); }

    void permissions_data();
    void permissions();
    void missingFile();
    void foundWhereNamed();
    void sourceAsksFileBeforeKeyring();
    void refusedFileGivesNothing();
};

// Two modes are accepted, both with owner bits only. The refused rows add group or other bits,
// reading and writing apart, so a check that looks at reading alone fails here.
void TestCredentialFile::permissions_data()
{
    QTest::addColumn<QFileDevice::Permissions>("permissions");
    QTest::addColumn<CredentialProblem>("problem");
    const auto ownerRead = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    QTest::newRow("owner reads and writes") << OwnerReadWrite << CredentialProblem::None;
    QTest::newRow("owner reads (systemd's credential)") << ownerRead << CredentialProblem::None;
    QTest::newRow("group reads") << (OwnerReadWrite | QFileDevice::ReadGroup)
                                 << CredentialProblem::OpenToOthers;
    QTest::newRow("everyone reads") << (OwnerReadWrite | QFileDevice::ReadGroup | QFileDevice::ReadOther)
                                    << CredentialProblem::OpenToOthers;
    // Nobody may write this file, not even its owner; being readable by others is enough to refuse
    // it.
    QTest::newRow("others read only") << (ownerRead | QFileDevice::ReadOther)
                                      << CredentialProblem::OpenToOthers;
    QTest::newRow("group writes") << (OwnerReadWrite | QFileDevice::WriteGroup)
                                  << CredentialProblem::OpenToOthers;
    QTest::newRow("others write") << (OwnerReadWrite | QFileDevice::WriteOther)
                                  << CredentialProblem::OpenToOthers;
}

// Writes the same good text under each mode, so a difference in the outcome comes from the
// permissions and not from the content.
void TestCredentialFile::permissions()
{
    QFETCH(QFileDevice::Permissions, permissions);
    QFETCH(CredentialProblem, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"secrets"_s);
    QVERIFY(WriteFile(path, Lines(), permissions));

    const CredentialFile file = ReadCredentialFile(path);
    QCOMPARE(file.problem, problem);
    // The path is filled in for a refused file too; the message below has to name it.
    QCOMPARE(file.path, path);
    if (problem == CredentialProblem::None) {
        // Blanks around names and secrets dropped, the serial in lower case,
        // comments and stray lines skipped.
        QCOMPARE(file.entries.value(BrokerKey()), Password);
        QCOMPARE(file.entries.value(DeviceTokenKey(u"5c2faf000081"_s)), Token);
        // Exactly the two entries: the comment, the empty line and the stray line added none.
        QCOMPARE(file.entries.size(), 2);
        QVERIFY(CredentialProblemText(file).isEmpty());
    } else {
        // Nothing of a refused file is used, and the user is told why in Dutch.
        QVERIFY(file.entries.isEmpty());
        const QString text = CredentialProblemText(file);
        QVERIFY2(text.contains(u"geweigerd"_s) && text.contains(path), qPrintable(text));
        QVERIFY(text.contains(u"chmod 600"_s));
        // The message is meant for showing, so it must not carry a secret from the file it
        // refuses.
        QVERIFY(!text.contains(Password));
    }
}

// A file that is named but not there is a problem with a text of its own, unlike an empty path,
// which means that no file was asked for.
void TestCredentialFile::missingFile()
{
    QTemporaryDir dir;
    const CredentialFile file = ReadCredentialFile(dir.filePath(u"nowhere"_s));
    QCOMPARE(file.problem, CredentialProblem::Missing);
    QVERIFY(CredentialProblemText(file).contains(u"bestaat niet"_s));
    // None named is no problem.
    QCOMPARE(ReadCredentialFile(QString()).problem, CredentialProblem::None);
}

// Walks through the places in rising order of precedence, on one integrations file that is changed
// along the way. The order of the steps matters: each builds on what the former left in the file
// or the environment.
void TestCredentialFile::foundWhereNamed()
{
    QTemporaryDir dir;
    const QString integrations = dir.filePath(u"wwkoppelingen.ini"_s);
    // Nothing named, no integrations file at all: none.
    QCOMPARE(CredentialFilePath(integrations), QString());
    {
        // The block ends the life of the QSettings object, which writes its changes to disk,
        // before CredentialFilePath() looks at the file.
        QSettings settings(integrations, QSettings::IniFormat);
        settings.setValue(u"prometheus/enabled"_s, true);
    }
    // The integrations file exists now, but has no secrets/file entry: still none.
    QCOMPARE(CredentialFilePath(integrations), QString());
    {
        QSettings settings(integrations, QSettings::IniFormat);
        settings.setValue(u"secrets/file"_s, u"sub/wwgeheimen"_s);
    }
    // A relative name from the integrations file's folder.
    QCOMPARE(CredentialFilePath(integrations), dir.filePath(u"sub/wwgeheimen"_s));
    {
        // Replaces the relative name by an absolute one, which must come back unchanged and not be
        // joined to the folder.
        QSettings settings(integrations, QSettings::IniFormat);
        settings.setValue(u"secrets/file"_s, u"/etc/wattwacht/geheimen"_s);
    }
    QCOMPARE(CredentialFilePath(integrations), u"/etc/wattwacht/geheimen"_s);

    // systemd's credential goes first, when it is there.
    QTemporaryDir credentials;
    qputenv(CredentialsDirectoryVariable, QFile::encodeName(credentials.path()));
    // The folder is set but holds no credential yet, so the name in the integrations file still
    // counts.
    QCOMPARE(CredentialFilePath(integrations), u"/etc/wattwacht/geheimen"_s);
    const QString credential = credentials.filePath(QLatin1String(CredentialName));
    QVERIFY(WriteFile(credential, Lines(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    QCOMPARE(CredentialFilePath(integrations), credential);
    // The credential needs no integrations file to be found.
    QCOMPARE(CredentialFilePath(dir.filePath(u"missing.ini"_s)), credential);
}

// Reads two secrets that the file holds and then one that it lacks; only the last may reach the
// keyring and raise keyringNotFound.
void TestCredentialFile::sourceAsksFileBeforeKeyring()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"secrets"_s);
    QVERIFY(WriteFile(path, Lines(), OwnerReadWrite));
    SecretSource source(path);
    // Connected before the first read, so that a signal raised by any of the reads is counted.
    QSignalSpy notFound(&source, &SecretSource::keyringNotFound);
    QCOMPARE(source.credentialPath(), path);
    QVERIFY(source.problemText().isEmpty());

    // From the file at once, without asking a keyring.
    std::optional<QString> answer;
    source.read(BrokerKey(), [&](bool found, const QString &secret) {
        answer = found ? secret : u"<none>"_s;
    });
    QCOMPARE(answer, std::optional<QString>(Password));
    // The serial is in capitals here and in small letters in permissions(); both find the same
    // entry. The answer still holds the password, so only a second callback can turn it into the
    // token.
    source.read(DeviceTokenKey(u"5C2FAF000081"_s), [&](bool found, const QString &secret) {
        answer = found ? secret : u"<none>"_s;
    });
    QCOMPARE(answer, std::optional<QString>(Token));
    QVERIFY(!source.keyringMissing());
    QCOMPARE(notFound.count(), 0);

    // What the file does not hold is asked of the keyring, which is missing.
    answer.reset();
    // The answer was emptied first, or the token from the former read would end the wait at once.
    // This one may come later, so the check below keeps the event loop running for up to 20
    // seconds.
    source.read(DeviceTokenKey(u"5c2faf000099"_s), [&](bool found, const QString &secret) {
        answer = found ? secret : u"<none>"_s;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
    QCOMPARE(*answer, u"<none>"_s);
    QVERIFY(source.keyringMissing());
    QCOMPARE(notFound.count(), 1);
}

void TestCredentialFile::refusedFileGivesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"secrets"_s);
    QVERIFY(WriteFile(path, Lines(), OwnerReadWrite | QFileDevice::ReadOther));
    SecretSource source(path);
    // Unlike CredentialFile::path, which keeps the name of a refused file, the source gives an
    // empty path when it doesn't use the file.
    QVERIFY(source.credentialPath().isEmpty());
    QVERIFY(source.problemText().contains(u"geweigerd"_s));
    std::optional<QString> answer;
    source.read(BrokerKey(), [&](bool found, const QString &secret) {
        answer = found ? secret : u"<none>"_s;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
    QCOMPARE(*answer, u"<none>"_s);
}

// No GUI is needed, but the application object is: waiting for the keyring's answer runs its event
// loop.
QTEST_GUILESS_MAIN(TestCredentialFile)
#include "test_credentialfile.moc"
