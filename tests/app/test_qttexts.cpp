// Qt's standard buttons read Dutch once its own catalogue is installed: from
// the folders the program looks in, and not from a folder without it.
#include "app/qttexts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Builds a real QDialogButtonBox and reads its button's text, first without and then with the
// Dutch catalogue. Qt Test runs the slots in the order they are declared, so the untranslated
// check comes before the install in standardButtons.
class TestQtTexts : public QObject
{
    Q_OBJECT

private slots:
    void missingCatalogue();
    void standardButtons_data();
    void standardButtons();
};

void TestQtTexts::missingCatalogue()
{
    QTemporaryDir empty;
    QVERIFY(!QtTexts::Install({empty.path()}));
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

void TestQtTexts::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("yes") << int(QDialogButtonBox::Yes) << QStringLiteral("&Ja");
    QTest::newRow("no") << int(QDialogButtonBox::No) << QStringLiteral("&Nee");
    QTest::newRow("save") << int(QDialogButtonBox::Save) << QStringLiteral("Opslaan");
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Annuleren");
}

void TestQtTexts::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    // The slot runs once for each of the four rows, but the static lets Install run only in the
    // first and repeats its result in the others. On failure the message lists the folders.
    static const bool installed = QtTexts::Install();
    QVERIFY2(installed, qPrintable(QtTexts::Folders().join(u' ')));
    const auto which = QDialogButtonBox::StandardButton(button);
    QDialogButtonBox box(which);
    QCOMPARE(box.button(which)->text(), text);
}

QTEST_MAIN(TestQtTexts)
#include "test_qttexts.moc"
