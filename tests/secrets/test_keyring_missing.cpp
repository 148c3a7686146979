// Without any keyring (no session bus at all), secrets live in memory for
// the run and the user is told once.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "keyringwait.h"
#include "secrets/keyring.h"

using namespace Secrets;
using KeyringWait::Read;
using KeyringWait::Run;

class TestKeyringMissing : public QObject
{
    Q_OBJECT
private slots:
    void keepsInMemoryAndTellsOnce()
    {
        Keyring keyring;
        QSignalSpy missing(&keyring, &Keyring::keyringMissing);
        const QString a = DeviceTokenKey(QStringLiteral("aaaaaaaaaaaa"));
        const QString b = BrokerPasswordKey(QStringLiteral("127.0.0.1"), 1883, QString());

        QCOMPARE(Read(keyring, a), std::nullopt);
        QVERIFY(Run([&](auto done) { keyring.write(a, QStringLiteral("token-a"), done); }));
        QVERIFY(Run([&](auto done) { keyring.write(b, QStringLiteral("pw"), done); }));
        QVERIFY(keyring.inMemoryOnly());
        QCOMPARE(missing.count(), 1);
        QCOMPARE(Read(keyring, a), std::optional<QString>(QStringLiteral("token-a")));
        QVERIFY(Run([&](auto done) { keyring.remove(a, done); }));
        QCOMPARE(Read(keyring, a), std::nullopt);
        QCOMPARE(Read(keyring, b), std::optional<QString>(QStringLiteral("pw")));
        QCOMPARE(missing.count(), 1);

        // A memory-only run is not kept: the next run has nothing.
        Keyring next;
        QCOMPARE(Read(next, b), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestKeyringMissing)
#include "test_keyring_missing.moc"
