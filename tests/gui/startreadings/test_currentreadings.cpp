// Taking start readings from a simulated P1 meter on 127.0.0.6:80: which
// boxes a button fills, the group travelling in the request's flags, and
// that a failed or unstarted request hands the page back. Run inside a
// private network namespace (port 80 needs root there).
#include <QStandardPaths>
#include <QTest>

#include "engine/mailbox.h"
#include "pageform.h"
#include "simserver.h"
#include "startreadings/startslots.h"
#include "store/device.h"
#include "testsupport.h"

// Clicks the buttons that take a meter's current readings as start values, and checks what the
// page and the device's slots hold afterwards. The simulated meter runs for the whole test
// program, while each test builds a new form and fills the slots with known numbers before opening
// the page. A click first asks a question, which a ModalAnswerer created beforehand answers, and
// the request then finishes through the event loop, so the tests wait for ActieOK. Readings go to
// the number boxes, whereas the date goes straight into the device's slot.
Q_DECLARE_METATYPE(SimFault)

namespace {

const QString MeterIp = QStringLiteral("127.0.0.6");
const QByteArray DataPath = "/api/v1/data";
// Years in the past, so that IsNow() can tell a date that was kept from one that was replaced.
const double Jan10 = DateTimeToSlot(QDateTime(QDate(2020, 1, 10), QTime(8, 0)));

bool IsNow(double slot)
{
    const QDateTime at = SlotToDateTime(slot);
    // The validity check has to come first: secsTo() returns 0 for an invalid time, which would
    // otherwise pass as now. Five seconds either way allow for the request's own duration.
    return at.isValid() && qAbs(at.secsTo(QDateTime::currentDateTime())) <= 5;
}

} // namespace

class TestCurrentReadings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.stop(); }
    void init();
    void cleanup() { m_page.reset(); }

    void takeReadings_data();
    void takeReadings();
    void requestFails_data();
    void requestFails();

private:
    QList<TNumberBox *> ReadingBoxes();

    SimServer m_server;
    // Obtained from m_server and used by all tests; nothing here deletes it. m_device, in
    // contrast, is set anew by init() for each new page.
    SimDevice *m_meter = nullptr;
    std::unique_ptr<PageForm> m_page;
    TAdevice *m_device = nullptr;
};

void TestCurrentReadings::initTestCase()
{
    // Sends the standard paths to Qt's test locations, so that a run does not touch the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QString error;
    m_meter = m_server.addDevice(QStringLiteral("HWE-P1"), QHostAddress(MeterIp), 80, &error);
    QVERIFY2(m_meter, qPrintable(error));
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestCurrentReadings::init()
{
    // The meter outlives the single test, so a fault or request count left by the one before would
    // spoil this one.
    m_meter->setFault(SimFault::None);
    m_meter->clearLog();
    m_page = std::make_unique<PageForm>();
    QVERIFY(m_page->Start());
    m_device = m_page->AddDevice(QStringLiteral("HWE-P1"), MeterIp);
    // Slot n holds n + 1; only tariff 1 has a date.
    for (int slot : {0, 1, 2, 3, 5, 6, 7, 8, 10, 11})
        m_device->Offset[size_t(slot)] = slot + 1;
    // The loop above leaves out 4, 9 and 12, the date slots. Tariff 2 and gas therefore begin
    // without a date and with hidden labels.
    m_device->Offset[Slot::DateT1] = Jan10;
    TMainForm &f = m_page->form();
    f.GroupBox9->show();
    f.GroupBox10->show();
    // The page is opened after the slots are filled, since the tests expect its boxes to start
    // with those values.
    f.PageControl1->setCurrentIndex(TMainForm::StartReadingsPage);
}

QList<TNumberBox *> TestCurrentReadings::ReadingBoxes()
{
    TMainForm &f = m_page->form();
    // The order is that of the "boxes" column, which the tests compare by index.
    return {f.NumberBox1, f.NumberBox2, f.NumberBox3, f.NumberBox4, f.NumberBox5};
}

void TestCurrentReadings::takeReadings_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<quint32>("group");
    // NumberBox1..5 afterwards: the recorded meter's readings for the
    // button's group, the slot values elsewhere.
    QTest::addColumn<QList<double>>("boxes");
    QTest::addColumn<int>("dateSlot");
    // Boxes 1 and 2 take the meter's readings. The others keep slots 5, 6 and 10, which init()
    // filled with 6, 7 and 11. A reading of 0 can be told from the 1 that was there before.
    QTest::newRow("tariff 1") << QStringLiteral("SpeedButton1") << quint32(StartGroup::Tariff1)
                              << QList<double>{0, 10830.511, 6, 7, 11} << Slot::DateT1;
    QTest::newRow("tariff 2") << QStringLiteral("SpeedButton2") << quint32(StartGroup::Tariff2)
                              << QList<double>{1, 2, 0, 2948.827, 11} << Slot::DateT2;
    QTest::newRow("gas") << QStringLiteral("SpeedButton3") << quint32(StartGroup::Gas)
                         << QList<double>{1, 2, 6, 7, 2569.646} << Slot::GasDate;
}

void TestCurrentReadings::takeReadings()
{
    QFETCH(QString, button);
    QFETCH(quint32, group);
    QFETCH(QList<double>, boxes);
    QFETCH(int, dateSlot);
    TMainForm &f = m_page->form();
    auto *b = f.findChild<TSpeedButton *>(button);
    QVERIFY(b);
    const auto slotsBefore = f.ActiveDevice()->Offset;
    // Has to exist before the click: the question is modal, and the click would otherwise wait for
    // an answer that does not come.
    TestSupport::ModalAnswerer answerer({QMessageBox::Yes});

    QTest::mouseClick(b, Qt::LeftButton);

    QCOMPARE(answerer.Texts(), QStringList{QStringLiteral("Gebruik huidige meterstand ?")});
    QCOMPARE(answerer.Titles(), QStringList{QStringLiteral("Begin stand meter instellen")});
    // The answer from the meter arrives through the event loop, so the checks below have to wait
    // until the page is free again.
    QTRY_VERIFY(f.ActieOK);
    QCOMPARE(f.LastResult, quint32(ResultCode::CurrentReadings));
    QCOMPARE(m_meter->requestCount("GET", DataPath), 1);
    // The group went out with the request and came back with its result.
    QCOMPARE((quint32(f.TimerDataAfhandel->Tag) >> RequestFlag::GroupShift) & RequestFlag::GroupMask, group);

    const QList<TNumberBox *> readings = ReadingBoxes();
    for (qsizetype i = 0; i < readings.size(); ++i)
        QCOMPARE(readings[i]->Value(), boxes[i]);
    const QList<std::pair<TLabel *, int>> dates{{f.Label32, 4}, {f.Label33, 9}, {f.Label34, 12}};
    for (const auto &[label, slot] : dates) {
        // The group's own date has become the current time, already stored in the device. The
        // other two have to be as they were, and of those just slot 4 had a date to show.
        if (slot == dateSlot) {
            QVERIFY(IsNow(m_device->Offset[size_t(slot)]));
            QVERIFY(Shown(label));
            QCOMPARE(label->text(), m_device->TimeStamp(slot));
        } else {
            QCOMPARE(m_device->Offset[size_t(slot)], slotsBefore[size_t(slot)]);
            QCOMPARE(Shown(label), slot == 4);
        }
    }
    // The readings' slots wait for "Bewaar Gegevens".
    for (int slot : {0, 1, 5, 6, 10})
        QCOMPARE(m_device->Offset[size_t(slot)], slotsBefore[size_t(slot)]);
    // The readings are so far in the boxes alone, so the page has to offer saving and remember
    // that something is unsaved.
    QVERIFY(f.Button7->isEnabled());
    QVERIFY(f.SaveParam);
}

void TestCurrentReadings::requestFails_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<bool>("engineStuck");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<quint32>("lastResult");
    QTest::addColumn<int>("requests"); // as the meter saw them
    // The meter counts a request it answers with status 500, but a refused connection never
    // reaches it as a request. Hence 1 here and 0 in the next row.
    QTest::newRow("status 500") << SimFault::Http500 << false << QMessageBox::Yes << quint32(ResultCode::HttpFailure) << 1;
    QTest::newRow("connection refused") << SimFault::Refuse << false << QMessageBox::Yes << quint32(ResultCode::NoAnswer) << 0;
    // With a busy engine or the answer no, nothing is sent, so there is no result code to wait
    // for.
    QTest::newRow("engine stays busy") << SimFault::None << true << QMessageBox::Yes << quint32(ResultCode::None) << 0;
    QTest::newRow("question answered no") << SimFault::None << false << QMessageBox::No << quint32(ResultCode::None) << 0;
}

void TestCurrentReadings::requestFails()
{
    QFETCH(SimFault, fault);
    QFETCH(bool, engineStuck);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(quint32, lastResult);
    QFETCH(int, requests);
    TMainForm &f = m_page->form();
    m_meter->setFault(fault);
    QList<double> before;
    for (TNumberBox *b : ReadingBoxes())
        before << b->Value();
    // The test does not put this value back. That the request at the end succeeds shows that the
    // form gets out of the busy state by itself.
    if (engineStuck)
        f.BusyState->SetValue(3); // a request that never ends
    {
        TestSupport::ModalAnswerer answerer({answer});
        QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
        // Rows without a result would have nothing to wait for here; for them the wait for ActieOK
        // has to do.
        if (lastResult != 0)
            QTRY_COMPARE(f.LastResult, lastResult);
        QTRY_VERIFY(f.ActieOK);
    }
    QCOMPARE(m_meter->requestCount("GET", DataPath), requests);
    for (qsizetype i = 0; i < before.size(); ++i)
        QCOMPARE(ReadingBoxes()[i]->Value(), before[i]);
    // init() gave tariff 2 no date, so anything but 0 would mean that the failed request had
    // stamped one.
    QCOMPARE(m_device->Offset[Slot::DateT2], 0.0);
    QVERIFY(!Shown(f.Label33));
    QVERIFY(!f.SaveParam);
    // The page takes the next request.
    m_meter->setFault(SimFault::None);
    TestSupport::ModalAnswerer again({QMessageBox::Yes});
    QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
    // LastResult held a failure code or None up to here, so this value can come from the second
    // request alone.
    QTRY_VERIFY(f.ActieOK && f.LastResult == ResultCode::CurrentReadings);
    QCOMPARE(f.NumberBox4->Value(), 2948.827);
}

QTEST_MAIN(TestCurrentReadings)
#include "test_currentreadings.moc"
