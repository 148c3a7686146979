// Devices on the second API in the main window: their requests go over
// HTTPS with the token, their replies are turned into the first API's, a
// withdrawn token leads to one offer to pair again, and adding such a
// device pairs it.
#include "apiv2/devicelinks.h"
#include "apiv2/fieldmap.h"
#include "apiv2/pairing.h"
#include "gui/apiv2/pairingdialog.h"
#include "app/cursor.h"
#include "app/mainform.h"
#include "app/messages.h"
#include "devices/devicefinder.h"
#include "devices/deviceitems.h"
#include "engine/httpclient.h"
#include "engine/mailbox.h"
#include "engine/worker.h"
#include "secrets/keyring.h"
#include "store/catalogue.h"
#include "store/device.h"

#include <QJsonDocument>
#include <QJsonObject>
#include "platform/platform.h"

#include <memory>

namespace {

QString KeyringMissingText()
{
    return QStringLiteral("Geen sleutelbos gevonden: de sleutel van het apparaat blijft alleen bewaard zolang "
                          "Wattwacht draait. Bij de volgende start wordt opnieuw om koppelen gevraagd.");
}

} // namespace

// The first call creates the links and reads the device list; later calls return the same object.
// IsSecondApiDevice only tests the pointer, so it answers false for every device until this has
// run.
SecondApi::TDeviceLinks &TMainForm::SecondApiDevices()
{
    if (!m_secondApi) {
        auto *keyring = new Secrets::Keyring(this);
        m_secondApi = new SecondApi::TDeviceLinks(keyring, this);
        m_secondApi->load(SecondApi::DeviceListPath(false));
        connect(keyring, &Secrets::Keyring::keyringMissing, this, [this] {
            if (!m_closed)
                Notify(KeyringMissingText(), 0);
        });
    }
    return *m_secondApi;
}

bool TMainForm::IsSecondApiDevice(const TAdevice *device) const
{
    return device && m_secondApi && m_secondApi->isSecond(device->MAC);
}

// Returns true once *url and *links are set up for the second API. Each false return comes before
// the first write to either, so the caller can send the request unchanged over the first API.
bool TMainForm::PrepareSecondApiRequest(QString *url, quint32 callType, TEngineLinks *links)
{
    TAdevice *device = ActiveDevice();
    if (!IsSecondApiDevice(device) || !url->startsWith(device->HTTP_IP(), Qt::CaseInsensitive))
        return false;
    const QString target = SecondApi::SecondApiUrl(*url);
    if (target.isEmpty())
        return false;
    *url = target;
    links->access = m_secondApi->access(device->MAC);
    // Only the two data call types need their replies translated. For the others translate stays
    // unset, and the worker puts the body into the mailbox as it came.
    const bool data = callType == CallType::Data || callType == CallType::CurrentReadings;
    if (!data)
        return true;
    if (m_secondApi->wantSystem(device->MAC))
        links->companionUrl = SecondApi::SecondApiUrl(device->HTTP_IP() + QStringLiteral("api/v1/system"));
    // The translation runs on the worker's thread. It captures the shared cache itself and not the
    // window or m_secondApi, so the cache stays alive as long as the worker holds the function.
    std::shared_ptr<SecondApi::TSystemCache> cache = m_secondApi->systemCache(device->MAC);
    links->translate = [cache](quint32, const QByteArray &measurement, const QByteArray &system) {
        QByteArray known;
        {
            QMutexLocker lock(&cache->lock);
            // The companion reply is empty when it was not asked for or failed; the last good one
            // then serves. If one request brings system reply A and the next brings none, both
            // measurements are combined with A.
            if (!system.isEmpty())
                cache->reply = system;
            // Copied under the lock, so the translation below runs without holding up the UI
            // thread, which uses the same cache for pushed readings.
            known = cache->reply;
        }
        return ApiV2::DataReply(measurement, known);
    };
    return true;
}

// Runs then at once when no listed device lacks its token, otherwise after the last load has
// answered. The load's bool is ignored, so a token that could not be loaded does not hold up the
// start.
void TMainForm::LoadSecondApiTokens(const std::function<void()> &then)
{
    SecondApi::TDeviceLinks &links = SecondApiDevices();
    QStringList serials;
    for (int n = 0; n < DeviceCount(); ++n) {
        if (links.isSecond(DeviceAt(n)->MAC) && !links.hasToken(DeviceAt(n)->MAC))
            serials << DeviceAt(n)->MAC;
    }
    if (serials.isEmpty()) {
        then();
        return;
    }
    // Shared by the callbacks, which may run after this method has returned. It holds the full
    // number before the first load begins: with three serials it goes 3, 2, 1, 0, and even an
    // immediate answer cannot reach 0 early.
    auto left = std::make_shared<int>(int(serials.size()));
    for (const QString &serial : std::as_const(serials)) {
        links.loadToken(serial, [this, left, then](bool) {
            if (--*left == 0 && !m_closed)
                then();
        });
    }
}

bool TMainForm::SecondApiRefused(quint32 flags)
{
    TAdevice *device = ActiveDevice();
    // BadRequest leaves the HTTP status as the mailbox's text. Text() ends each line with CR LF,
    // so "401" comes back as "401\r\n" and has to be trimmed before the comparison.
    if (!IsSecondApiDevice(device) || !ResultMailbox || ResultMailbox->Text().trimmed() != QStringLiteral("401"))
        return false;
    Q_UNUSED(flags);
    // Polling stops first, so that no further request goes out with the refused token.
    Timer1->SetEnabled(false);
    Timer1->Tag = PollState::Stopped;
    MarkFreshness(false);
    ClearResult();
    // The queued step below gets a copy of the serial and not the device pointer, since the device
    // may be gone by the time it runs.
    const QString serial = device->MAC;
    m_secondApi->dropToken(serial);
    // Without an offer left to take, the user only gets a notice. The result is true either way,
    // because the refusal has been dealt with.
    if (!m_secondApi->takeRepairOffer(serial)) {
        Notify(QStringLiteral("Geen toegang tot %1: de sleutel is niet (meer) geldig.").arg(device->PName), 0);
        return true;
    }
    // Asked once the result has been handled and the engine is idle.
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            // Looked up again: the window may have closed or another device may have become active
            // since the step was queued.
            TAdevice *current = ActiveDevice();
            if (m_closed || !current || current->MAC != serial)
                return;
            if (!Messages::AskYesNo(this, QStringLiteral("Opnieuw koppelen"),
                                    QStringLiteral("%1 weigert de sleutel van Wattwacht: hij is op het apparaat "
                                                   "ingetrokken.\nOpnieuw koppelen?")
                                        .arg(current->PName)))
                return;
            const QString token = RunPairingDialog(current->IP, m_secondApi->nameOf(serial), current->PType,
                                                   current->PName);
            if (token.isEmpty() || m_closed)
                return;
            // The new token must be in place before BasisInfo sends its request. The poll timer is
            // set up again only if the engine becomes idle after that.
            m_secondApi->setToken(serial, token);
            Timer1->Tag = PollState::CountStart;
            BasisInfo(0);
            if (WaitUntilIdle())
                UpdatePollTimer();
        },
        Qt::QueuedConnection);
    return true;
}

// True means that a pairing was attempted, whatever its outcome; false leaves the address to the
// first API. The user is asked only when the device offers both APIs and the first is enabled;
// otherwise pairing starts without a question.
bool TMainForm::OfferSecondApiAdd(const QString &ip)
{
    if (!Finder)
        return false;
    for (const TFoundDevice &found : Finder->Devices()) {
        if (found.address != ip || !found.v2)
            continue;
        if (found.v1 && found.apiEnabled
            && !Messages::AskYesNo(this, QStringLiteral("Apparaat koppelen"),
                                   QStringLiteral("%1 kent ook de nieuwere, versleutelde API.\n"
                                                  "Koppelen via die API? (Nee: de eerste API)")
                                       .arg(found.productName)))
            return false;
        PairSecondApiDevice(ip, ProbeSecondApi(ip));
        return true;
    }
    return false;
}

THttpResult TMainForm::ProbeSecondApi(const QString &ip) const
{
    THttpClient client;
    client.SetAddressesOnly(true);
    // Neither the certificate's name nor a token is known yet, so the access is empty.
    // PairSecondApiDevice compares the name in the result with the serial afterwards.
    client.SetSecureAccess({});
    client.SetPutTimeout(SecondApiProbeMs);
    return client.Send("GET", QStringLiteral("https://") + ip + QStringLiteral("/api"), QByteArray());
}

void TMainForm::PairSecondApiDevice(const QString &ip, const THttpResult &probe)
{
    // What the device is, over the second API: its certificate must pass
    // and carry the serial the device reports.
    if (m_closed)
        return;
    if (!probe.ok || probe.status != 200) {
        Notify(probe.certificateRefused ? probe.error
                                        : QStringLiteral("IP adres is geen HomeWizard apparaat, of API niet actief!"),
               0);
        return;
    }
    const QJsonObject info = QJsonDocument::fromJson(probe.body).object();
    // Brought to lower case like the certificate's serial below, so a difference in case does not
    // count as a mismatch.
    const QString serial = info.value(QLatin1String("serial")).toString().toLower();
    const QString type = info.value(QLatin1String("product_type")).toString().toUpper();
    const QString name = info.value(QLatin1String("product_name")).toString();
    // The empty serial is tested first: if the certificate's name gave no serial either, two empty
    // strings would compare equal and pass.
    if (serial.isEmpty() || SecondApi::SerialOfCertificateName(probe.peerName).toLower() != serial) {
        Notify(SecondApi::NameRefusal(probe.peerName), 0);
        return;
    }
    if (DeviceKind(type) == Kind::None) {
        Notify(QStringLiteral("Sorry, dit apparaat wordt niet ondersteund!"), 0);
        return;
    }
    const QString token = RunPairingDialog(ip, probe.peerName, type, name);
    if (token.isEmpty() || m_closed)
        return;
    QString error;
    // Comes before any change to the device list, so a failure here leaves the list as it was.
    if (!SecondApiDevices().add(serial, probe.peerName, token, &error)) {
        Notify(error, 0);
        return;
    }

    // Listed already (on the first API): it stays, now on the second.
    TAdevice *listed = nullptr;
    for (int n = 0; n < DeviceCount(); ++n) {
        if (DeviceAt(n)->MAC.compare(serial, Qt::CaseInsensitive) == 0)
            listed = DeviceAt(n);
    }
    if (listed) {
        listed->IP = ip;
        for (int n = 0; n < DeviceCount(); ++n) {
            if (DeviceAt(n) == listed)
                SelectDeviceQuietly(n);
        }
    } else {
        auto device = std::make_unique<TAdevice>();
        device->PName = name;
        device->MAC = serial;
        device->PType = type;
        device->IP = ip;
        device->Optie = DefaultOptie(DeviceKind(type));
        // Built in its own statement because the order in which arguments are evaluated is not
        // fixed: release() could otherwise empty the pointer before the name is read from it.
        const QString text = AddedItemText(device->PName, device->MAC_Net());
        AddDeviceItem(text, device.release());
        // Relies on the new item being the last: with four devices after adding, index 3 is
        // selected.
        SelectDeviceQuietly(DeviceCount() - 1);
    }
    // A busy engine is left alone: the device is then listed and saved without being connected
    // here.
    if (BusyState && BusyState->Value() == 0) {
        ConnectActiveDevice(0);
        WaitUntilIdle();
    }
    if (m_closed)
        return;
    SaveParam = true;
    KeepChanges();
    Notify(QStringLiteral("Apparaat gekoppeld"), 0);
    InstellingenShow();
}

QString TMainForm::RunPairingDialog(const QString &ip, const QString &peerName, const QString &productType,
                                    const QString &deviceText)
{
    // The access carries the name the certificate showed during the probe and an empty token,
    // since the token is what this exchange has to bring.
    SecondApi::TPairingDialog dialog(QStringLiteral("https://") + ip + QStringLiteral("/api/user"),
                                     {peerName, QString()},
                                     SecondApi::PairingUserName(Platform().ComputerName()), productType,
                                     deviceText, this);
    // Both times must be set before exec(), which shows the dialog and thereby starts the session.
    dialog.session()->setDurationMs(PairingDurationMs);
    dialog.session()->setIntervalMs(PairingIntervalMs);
    dialog.exec();
    // exec() runs its own event loop, so the main window may have closed meanwhile; even a token
    // received is then dropped.
    if (m_closed)
        return {};
    if (!dialog.token().isEmpty())
        return dialog.token();
    // A cancel by the user leaves both token and failure empty and so passes without a notice.
    if (!dialog.failure().isEmpty())
        Notify(QStringLiteral("Koppelen mislukt. ") + dialog.failure(), 0);
    return {};
}

void TMainForm::ForgetSecondApiDevice(const TAdevice &device)
{
    if (IsSecondApiDevice(&device))
        m_secondApi->remove(device.MAC);
}
