// The keyring against a real Secret Service (gnome-keyring-daemon on a bus of
// its own, see tools/keyring-sandbox), or in the Windows build against the
// Credential Manager of the Wine prefix the test runs in.
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "keyringwait.h"
#include "secrets/keyring.h"

using namespace Secrets;
using KeyringWait::Read;
using KeyringWait::Run;

class TestKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
#ifndef WW_KEYRING_IN_WINE_REGISTRY
        QVERIFY2(qEnvironmentVariableIsSet("WATTWACHT_KEYRING_HOME"), "run through tools/keyring-sandbox");
#endif
    }

    // What one run stores, the next run (a new keyring object) finds; a
    // removed entry is gone, and removing it again is no failure.
    void storesAcrossRuns()
    {
        const QString token = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        const QString key = DeviceTokenKey(QStringLiteral("5C2FAFAABBCC"));
        {
            Keyring first;
            QSignalSpy missing(&first, &Keyring::keyringMissing);
            QVERIFY(Run([&](auto done) { first.write(key, token, done); }));
            QVERIFY(!first.inMemoryOnly());
            QCOMPARE(missing.count(), 0);
        }
        Keyring next;
        QCOMPARE(Read(next, key), std::optional<QString>(token));
        // The serial's letter case does not make another entry.
        QCOMPARE(Read(next, DeviceTokenKey(QStringLiteral("5c2fafaabbcc"))), std::optional<QString>(token));
        QVERIFY(Run([&](auto done) { next.remove(key, done); }));
        QCOMPARE(Read(next, key), std::nullopt);
        QVERIFY(Run([&](auto done) { next.remove(key, done); }));
    }

    // Entries of different devices and the broker's password stay apart.
    void entriesStayApart()
    {
        Keyring keyring;
        const QString a = DeviceTokenKey(QStringLiteral("aaaaaaaaaaaa"));
        const QString b = DeviceTokenKey(QStringLiteral("bbbbbbbbbbbb"));
        const QString broker = BrokerPasswordKey(QStringLiteral("127.0.0.1"), 1883, QStringLiteral("ha"));
        QVERIFY(Run([&](auto done) { keyring.write(a, QStringLiteral("token-a"), done); }));
        QVERIFY(Run([&](auto done) { keyring.write(b, QStringLiteral("token-b"), done); }));
        QVERIFY(Run([&](auto done) { keyring.write(broker, QStringLiteral("broker-pw"), done); }));
        QVERIFY(Run([&](auto done) { keyring.write(a, QStringLiteral("token-a2"), done); }));
        QCOMPARE(Read(keyring, a), std::optional<QString>(QStringLiteral("token-a2")));
        QCOMPARE(Read(keyring, b), std::optional<QString>(QStringLiteral("token-b")));
        QCOMPARE(Read(keyring, broker), std::optional<QString>(QStringLiteral("broker-pw")));
        QCOMPARE(Read(keyring, BrokerPasswordKey(QStringLiteral("127.0.0.1"), 1884, QStringLiteral("ha"))),
                 std::nullopt);
    }

    // The secret is nowhere in the clear on disk.
    void nothingInTheClear()
    {
        const QByteArray secret = "plain-sight-7f3a9c";
        Keyring keyring;
        QVERIFY(Run([&](auto done) {
            keyring.write(DeviceTokenKey(QStringLiteral("cccccccccccc")), QString::fromLatin1(secret), done);
        }));
#ifdef WW_KEYRING_IN_WINE_REGISTRY
        // Wine keeps the Credential Manager's entries in its registry.
        QSettings store(QStringLiteral("HKEY_CURRENT_USER\\Software\\Wine\\Credential Manager"),
                        QSettings::NativeFormat);
        const QStringList keys = store.allKeys();
        QVERIFY(!keys.isEmpty()); // the entry is there
        for (const QString &key : keys) {
            const QVariant value = store.value(key);
            QVERIFY2(!value.toByteArray().contains(secret), qPrintable(key));
            QVERIFY2(!value.toString().contains(QString::fromLatin1(secret)), qPrintable(key));
        }
#else
        QDirIterator it(qEnvironmentVariable("WATTWACHT_KEYRING_HOME"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            ++files;
            QVERIFY2(!f.readAll().contains(secret), qPrintable(f.fileName()));
        }
        QVERIFY(files > 0); // the keyring did write its file
#endif
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "test_keyring.moc"
