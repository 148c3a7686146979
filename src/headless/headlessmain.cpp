#include "headless/headlessmain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>

#include <cstdio>
#include <cstring>

#include "headless/brokerfeed.h"
#include "headless/service.h"
#include "history/database.h"
#include "metrics/settings.h"
#include "platform/stopsignals.h"
#include "secrets/secretsource.h"
#include "store/datafolder.h"
#include "store/devicefile.h"
#include "store/singlecopy.h"

namespace Headless {
namespace {

// One line on standard error, with the local time in front (the journal
// adds its own; a plain terminal or a redirected file has none).
void Log(const QString &line)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    std::fprintf(stderr, "%s wattwacht: %s\n", qPrintable(stamp), qPrintable(line));
    std::fflush(stderr);
}

} // namespace

bool Wanted(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return true;
    return false;
}

int Run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wattwacht"));
    // Stop requests are taken from the start, so that one that comes while
    // the devices are set up still ends the run cleanly.
    TStopSignals stops;
    // One copy per data folder: two that record double every total.
    TSingleCopy single(DataFolder(false));
    if (!single.ClaimForRecorder()) {
        Log(QStringLiteral("er draait al een Wattwacht (venster of recorder) op de gegevensmap %1; "
                           "deze recorder start niet")
                .arg(DataFolder(false)));
        return FolderTaken;
    }
    Config config;
    QString error;
    if (!LoadConfig(DeviceFilePath(false), Metrics::IntegrationsFilePath(),
                    DataFolder(true) + QLatin1String(History::FileName), &config, &error)) {
        Log(error);
        return NothingToPoll;
    }
    // The broker's password and the device tokens: from the credential file
    // when one is named (a server without a desktop keyring), else the keyring.
    Secrets::SecretSource secrets(Secrets::CredentialFilePath(Metrics::IntegrationsFilePath()));
    if (!secrets.problemText().isEmpty())
        Log(secrets.problemText());
    else if (!secrets.credentialPath().isEmpty())
        Log(QStringLiteral("geheimen uit ") + secrets.credentialPath());
    QSettings links(Mqtt::LinksFileName(DataFolder(false)), QSettings::IniFormat);
    Service service(std::move(config), Log, &secrets);
    BrokerFeed broker(Mqtt::LoadSettings(links), Log, &secrets, service.Outlets());
    bool complete = true;
    QObject::connect(&stops, &TStopSignals::StopRequested, &app, [&](int signalNumber) {
        Log(QStringLiteral("stoppen (%1)").arg(TStopSignals::RequestName(signalNumber)));
        complete = service.Stop();
        QCoreApplication::quit();
    });
    service.Start();
    broker.Start();
    QCoreApplication::exec();
    complete = service.Stop() && complete;
    Log(complete ? QStringLiteral("gestopt: %1 metingen, geschiedenis weggeschreven")
                       .arg(service.ReadingCount())
                 : QStringLiteral("gestopt: de geschiedenis kon niet helemaal worden weggeschreven"));
    return complete ? Stopped : HistoryIncomplete;
}

} // namespace Headless
