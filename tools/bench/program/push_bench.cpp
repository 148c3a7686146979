// ww_push_bench: the harness of the push benchmark, against a device on the
// second API that wwsim serves over TLS (the CA in WATTWACHT_TEST_DEVICE_CA).
//
//   ww_push_bench pair ADDRESS        asks the device for a token (its button
//                                     must have been pressed) and keeps it in
//                                     the keyring; prints "paired SERIAL"
//   ww_push_bench first-reading       starts the main window on the device
//                                     file in WATTWACHT_DATA_DIR and prints
//                                     "push_first_reading_ms=N": from the push
//                                     link's authorisation to the first
//                                     reading shown in Label2
//   ww_push_bench shots FOLDER ADDRESS adds the device by its address and
//                                     saves pictures of the pairing dialog
//                                     and, once paired (press the button
//                                     meanwhile), of the live page by push
// Exits 1 when it did not work within 15 s (shots: 60 s).
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "apiv2/devicelist.h"
#include "apiv2/pairing.h"
#include "apiv2/pushfeed.h"
#include "gui/apiv2/shownpush.h"
#include "app/mainform.h"
#include "engine/httpclient.h"
#include "secrets/keyring.h"

namespace {

constexpr int LimitMs = 15000;

int Pair(const QString &address)
{
    THttpClient probe;
    probe.SetSecureAccess({});
    probe.SetPutTimeout(5000);
    const THttpResult info = probe.Send("GET", QStringLiteral("https://") + address + QStringLiteral("/api"), {});
    const QString serial = QJsonDocument::fromJson(info.body).object().value(QLatin1String("serial")).toString();
    if (!info.ok || serial.isEmpty()) {
        std::fprintf(stderr, "no device: %s\n", qPrintable(info.error));
        return 1;
    }
    SecondApi::TPairingSession session(QStringLiteral("https://") + address + QStringLiteral("/api/user"),
                                       {info.peerName, {}}, SecondApi::PairingUserName(QStringLiteral("bench")));
    Secrets::Keyring keyring;
    int code = 1;
    QObject::connect(&session, &SecondApi::TPairingSession::paired, &keyring, [&](const QString &token) {
        SecondApi::TDeviceNames names = SecondApi::ReadDeviceList(SecondApi::DeviceListPath(true));
        names.insert(serial.toLower(), info.peerName);
        SecondApi::SaveDeviceList(SecondApi::DeviceListPath(true), names);
        keyring.write(Secrets::DeviceTokenKey(serial.toLower()), token, [&](bool ok) {
            code = ok && !keyring.inMemoryOnly() ? 0 : 1;
            std::printf("paired %s\n", qPrintable(serial));
            QCoreApplication::quit();
        });
    });
    QObject::connect(&session, &SecondApi::TPairingSession::failed, &keyring, [](const QString &why, bool) {
        std::fprintf(stderr, "not paired: %s\n", qPrintable(why));
        QCoreApplication::quit();
    });
    session.setDurationMs(LimitMs);
    session.start();
    QCoreApplication::exec();
    return code;
}

int FirstReading()
{
    TMainForm form;
    form.show();
    QElapsedTimer sinceLive;
    QString before;
    bool connected = false;
    int code = 1;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, &form, [&] {
        if (!connected && !form.FirstRun) {
            QObject::connect(form.LivePush->feed().link, &SecondApi::TPushLink::live, &form, [&] {
                sinceLive.start();
                before = form.Label2->text();
            });
            connected = true;
        }
        if (sinceLive.isValid() && form.Label2->text() != before && form.Label2->text().contains(u'W')) {
            std::printf("push_first_reading_ms=%.1f\n", double(sinceLive.nsecsElapsed()) / 1e6);
            code = 0;
            QCoreApplication::quit();
        }
    });
    watch.start();
    QTimer::singleShot(LimitMs, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return code;
}

bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int Shots(const QString &folder, const QString &address)
{
    QDir().mkpath(folder);
    TMainForm form;
    form.NotifyTimeoutMs = 1500;
    form.show();
    if (!WaitFor([&] { return !form.FirstRun; }, 10000))
        return 1;
    form.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    form.MaskEdit1->setText(address);
    // The dialog runs modal: a timer takes its picture while it is up.
    QTimer look;
    QElapsedTimer shownFor;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("PairingDialog"))
            return;
        if (!shownFor.isValid())
            shownFor.start();
        if (shownFor.elapsed() < 2500) // the countdown runs
            return;
        look.stop();
        modal->grab().save(folder + QStringLiteral("/pairing-dialog.png"));
        std::printf("pairing dialog shown\n");
        std::fflush(stdout);
    });
    look.start();
    form.Button4->click();
    if (!WaitFor([&] { return form.DeviceCount() == 1 && !QApplication::activeModalWidget(); }, 60000))
        return 1;
    form.PageControl1->setCurrentIndex(TMainForm::LivePage);
    form.PowerShow();
    if (!WaitFor([&] { return form.LivePush->feed().shownCount >= 7; }, 30000))
        return 1;
    WaitFor([] { return false; }, 1500);
    form.grab().save(folder + QStringLiteral("/p1-live-push.png"));
    std::printf("live page shown\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == u"pair")
        return Pair(args.at(2));
    if (args.size() >= 2 && args.at(1) == u"first-reading")
        return FirstReading();
    if (args.size() >= 4 && args.at(1) == u"shots")
        return Shots(args.at(2), args.at(3));
    std::fprintf(stderr, "usage: ww_push_bench pair ADDRESS | first-reading | shots FOLDER ADDRESS\n");
    return 2;
}
