// The window and the endpoint: off by default, turned on from the
// "Koppelingen" dialog (saved and applied), and serving the readings the
// window shows, with the simulator's values.
#include <QTcpServer>
#include <QTest>

#include "engine/httpclient.h"
#include "metrics/endpoint.h"
#include "gui/metrics/metricsgroup_ui.h"
#include "metrics/settings.h"
#include "gui/settings/linksdialog.h"
#include "simwindow.h"
#include "testsupport.h"

using namespace TestSupport;

// The first test goes the whole way round: the group in the dialog is filled in, accept() makes
// the window save the settings and start its endpoint, an HTTP client reads the page, and a newly
// opened dialog shows what was saved. Each step builds on the one before it. The second test works
// on a bare group, without window or dialog.
class TestMetricsWindow : public QObject
{
    Q_OBJECT
private slots:
    void turnedOnInTheDialog_servesTheShownReadings();
    void invalidAddressIsShown();
};

void TestMetricsWindow::turnedOnInTheDialog_servesTheShownReadings()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}});
    TMainForm &f = w.Start();
    QVERIFY(!f.MetricsEndpoint()->IsListening());

    auto dialog = std::make_unique<TLinksDialog>(&f);
    Metrics::TMetricsGroup *group = f.AddMetricsGroup(*dialog);
    QVERIFY(dialog->findChild<Metrics::TMetricsGroup *>(QStringLiteral("MetricsGroup")));
    QVERIFY(!group->Enabled->isChecked());
    QCOMPARE(group->Address->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(!group->Address->isEnabled());
    group->Enabled->setChecked(true);
    QVERIFY(group->Address->isEnabled());
    // Port 0 lets the system pick a free port. The probe is closed before the number is used, as
    // the endpoint could not listen on a port still held here.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    group->Port->setValue(port);
    QCOMPARE(group->Url->text(), QStringLiteral("http://127.0.0.1:%1/metrics").arg(port));
    dialog->accept();
    // With the dialog goes its group, so the search by name further down finds the group of the
    // dialog opened there and not this one.
    dialog.reset();

    QVERIFY(f.MetricsEndpoint()->IsListening());
    QCOMPARE(f.MetricsEndpoint()->Port(), port);
    const Metrics::Settings saved = Metrics::LoadSettings(Metrics::IntegrationsFilePath());
    QVERIFY(saved.enabled);
    QCOMPARE(saved.port, port);
    QVERIFY(f.MetricsStatus().contains(QString::number(port)));

    // The recorded P1 reply, as the window shows it.
    QByteArray page;
    // The endpoint can answer before the meter has been read, so each try sends a new request. The
    // page is captured by reference: the checks below look at the body that passed.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            THttpClient client;
            page = client.Get(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)).body;
            return page.contains("wattwacht_power_watts{");
        }(),
        10000);
    QVERIFY2(page.contains("product_type=\"HWE-P1\""), page.constData());
    // The brace that ends the labels and the newline pin the whole value: 543 or -5430 would not
    // match.
    QVERIFY(page.contains("} -543\n"));

    // The dialog the settings page opens carries the group, with the settings as saved.
    f.OpenLinksDialog();
    Metrics::TMetricsGroup *shown = nullptr;
    // The assignment is the condition: each try searches again, and the pointer keeps the group
    // once it is there.
    QTRY_VERIFY((shown = f.findChild<Metrics::TMetricsGroup *>(QStringLiteral("MetricsGroup"))));
    QVERIFY(shown->Enabled->isChecked());
    QCOMPARE(shown->Port->value(), int(port));
    QVERIFY(shown->Status->text().contains(QString::number(port)));
}

void TestMetricsWindow::invalidAddressIsShown()
{
    Metrics::TMetricsGroup group;
    group.Enabled->setChecked(true);
    group.Address->setText(QStringLiteral("meterkast"));
    QVERIFY(group.Problem().contains(QStringLiteral("geen IP-adres")));
    // The label that otherwise shows the address of the page shows the problem instead.
    QCOMPARE(group.Url->text(), group.Problem());
    group.Address->clear(); // empty: the default address
    QCOMPARE(group.CurrentSettings().address, QStringLiteral("127.0.0.1"));
    QVERIFY(group.Problem().isEmpty());
}

QTEST_MAIN(TestMetricsWindow)
#include "test_metricswindow.moc"
