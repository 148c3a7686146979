/*
 * Runs the sessions of a device list and decides under which device each reply is recorded. Start
 * fills m_known, a working copy of the list that takes up serials and addresses as they are found,
 * while m_config keeps the list as given. Each session holds indexes into m_known: expected for
 * the device it was started for, owner for the one that last identified itself there. OnIdentified
 * sets the owner and may correct the list, the file and the set of sessions; OnAnswer relies on
 * that and puts a reading into the feed only for an owner whose address is the session's.
 */
#include "live/devicesessions.h"

#include "devices/scanlisting.h"
#include "engine/requests.h"
#include "history/replysample.h"
#include "live/devicefileupdate.h"
#include "live/devicesession.h"
#include "platform/platform.h"
#include "replies/flatten.h"
#include "secrets/keyring.h"
#include "secrets/secretsource.h"

namespace Live {

// Kept behind a unique_ptr so that its address holds while m_sessions grows: the slots connected
// in StartSession carry a raw pointer to it. Two of these can have the same expected device, one
// at its old address and one where Relocate found it.
struct DeviceSessions::Session
{
    int expected = 0;   // the device the list puts at this address (in m_known)
    QString address;    // as read: the device file's IP field
    int owner = -1;     // the device found answering here, -1 while unknown or a stranger
    std::unique_ptr<DeviceSession> session;
    QString firmware;   // as the device last told
    Availability availability;
    bool refusalLogged = false; // since the device last answered
    bool mismatchLogged = false; // since the expected device last answered here
};

namespace {

// A device of the file without a product type takes any; else it must match.
bool TypeFits(const TAdevice &device, const QString &productType)
{
    return device.PType.isEmpty() || productType.isEmpty()
           || device.PType.compare(productType, Qt::CaseInsensitive) == 0;
}

// The address without a port ("127.0.0.2:8080" as 127.0.0.2).
QString HostOf(const QString &address)
{
    return address.section(QLatin1Char(':'), 0, 0);
}

} // namespace

QString DeviceLabel(const TAdevice &device)
{
    const QString name = device.PName.trimmed().isEmpty() ? device.PType : device.PName;
    return QStringLiteral("%1 (%2, %3)").arg(name, device.MAC, device.IP);
}

DeviceSessions::DeviceSessions(const Feed &feed, LogFunction log, Secrets::SecretSource *secrets,
                               QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_log(std::move(log))
    , m_secrets(secrets)
{
}

DeviceSessions::~DeviceSessions()
{
    Stop();
}

bool DeviceSessions::SameList(const SessionsConfig &config) const
{
    if (config.intervalMs != m_config.intervalMs || config.deviceFile != m_config.deviceFile
        || config.secondApi != m_config.secondApi
        || config.devices.size() != m_config.devices.size())
        return false;
    for (size_t i = 0; i < config.devices.size(); ++i) {
        // Compared with the list as given, not with m_known: a serial or address found since the
        // start does not make the same list look new. A list read again from the updated file does
        // differ, and restarts the sessions.
        const TAdevice &a = config.devices[i];
        const TAdevice &b = m_config.devices[i];
        if (a.IP != b.IP || a.MAC != b.MAC || a.PType != b.PType || a.PName != b.PName)
            return false;
    }
    return true;
}

void DeviceSessions::Start(const SessionsConfig &config)
{
    if (m_running && SameList(config))
        return; // the sessions go on as they are
    // The old sessions go before m_known is replaced, since their indexes point into it.
    Stop();
    m_config = config;
    m_known = config.devices;
    m_running = true;
    ++m_generation;
    for (size_t i = 0; i < m_known.size(); ++i) {
        const QString certificateName = m_config.secondApi.value(m_known[i].MAC.toLower());
        if (certificateName.isEmpty())
            StartSession(int(i), m_known[i].IP, {});
        else
            StartWithToken(int(i), certificateName);
    }
}

void DeviceSessions::Stop()
{
    // Cleared first, so that a token answer or a signal that still comes in is dropped by its
    // handler.
    m_running = false;
    for (auto &s : m_sessions)
        s->session->Stop();
    m_sessions.clear();
}

void DeviceSessions::SetShown(int index)
{
    m_shown = index;
    FeedShown();
}

void DeviceSessions::TakeShownIdentity(const Identity &identity)
{
    for (auto &s : m_sessions)
        if (s->session->IsFed())
            s->session->TakeIdentity(identity);
}

DeviceSessions::Session *DeviceSessions::FedSession() const
{
    for (const auto &s : m_sessions)
        if (s->session->IsFed())
            return s.get();
    return nullptr;
}

bool DeviceSessions::TakeShownShape(size_t shape)
{
    Session *s = m_running ? FedSession() : nullptr;
    if (!s)
        return true;
    // Asked about even when the reply's make alone raises the doubt.
    const bool counts = s->session->TakeReply(shape);
    // A known identity is not enough: a stranger leaves the owner at -1 and another device of the
    // list leaves its own index, and both make the reply not count.
    return counts && s->owner == s->expected;
}

void DeviceSessions::DoubtShown()
{
    if (Session *s = m_running ? FedSession() : nullptr)
        s->session->Doubt();
}

void DeviceSessions::FeedShown()
{
    // Of two sessions for the shown device only the one at its present address is fed; the other
    // goes on asking for itself. The index is in range when used: -1 fails the first test, and a
    // number beyond the list equals no expected.
    for (auto &s : m_sessions)
        s->session->SetFed(m_shown >= 0 && s->expected == m_shown
                           && s->address == m_known[size_t(m_shown)].IP);
}

int DeviceSessions::KnownBySerial(const QString &serial) const
{
    // Entries without a serial are passed over, so an empty serial finds nothing. With duplicates
    // the first in the list wins.
    for (size_t i = 0; i < m_known.size(); ++i)
        if (!m_known[i].MAC.trimmed().isEmpty()
            && m_known[i].MAC.trimmed().compare(serial, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}


void DeviceSessions::StartSession(int known, const QString &address, const SecondApi::TAccess &access)
{
    auto d = std::make_unique<Session>();
    d->expected = known;
    d->address = address;
    TAdevice where = m_known[size_t(known)];
    where.IP = address;
    d->session = std::make_unique<DeviceSession>(where.HTTP_IP(), access, m_config.intervalMs);
    Session *raw = d.get();
    connect(d->session.get(), &DeviceSession::Identified, this,
            [this, raw](const Identity &identity) {
                raw->firmware = identity.firmware;
                OnIdentified(*raw, identity.serial, identity.productType);
            });
    connect(d->session.get(), &DeviceSession::Answered, this,
            [this, raw](const QByteArray &body, qint64 utcMs) { OnAnswer(*raw, body, utcMs); });
    connect(d->session.get(), &DeviceSession::Failed, this,
            [this, raw](const Failure &failure, qint64) {
                OnFailure(*raw, failure.text, failure.kind == FailureKind::TokenRefused);
            });
    m_sessions.push_back(std::move(d));
    // The rule of FeedShown for a session added later. It comes before Start, which would
    // otherwise arm a first poll for a device the engine already asks.
    raw->session->SetFed(known == m_shown && address == m_known[size_t(known)].IP);
    raw->session->Start();
}


void DeviceSessions::StartWithToken(int known, const QString &certificateName)
{
    // Connected once for the life of this object; a connection per device or per Start would
    // repeat the log line.
    if (!m_secretsWatched) {
        m_secretsWatched = true;
        connect(m_secrets, &Secrets::SecretSource::keyringNotFound, this, [this] {
            m_log(m_secrets->credentialPath().isEmpty()
                      ? QStringLiteral("geen sleutelbos gevonden: apparaten op de tweede API "
                                       "worden overgeslagen")
                      : QStringLiteral("geen sleutelbos gevonden: apparaten op de tweede API "
                                       "zonder token in het geheimenbestand worden overgeslagen"));
        });
    }
    const TAdevice device = m_known[size_t(known)];
    const int generation = m_generation;
    const auto tokenRead = [this, known, device, certificateName, generation](bool found,
                                                                            const QString &token) {
        // The answer may come after Stop or after another list was started. A read begun in
        // generation 3 is dropped once Start has made it 4, because its index would then point
        // into the new list.
        if (!m_running || generation != m_generation)
            return;
        if (found && !token.isEmpty()) {
            StartSession(known, device.IP, {certificateName, token});
            return;
        }
        // Without a keyring that was said once already.
        if (!m_secrets->keyringMissing())
            m_log(QStringLiteral("apparaat %1 overgeslagen: geen token in de sleutelbos; "
                                 "koppel het in het venster van Wattwacht")
                      .arg(DeviceLabel(device)));
    };
    m_secrets->read(Secrets::DeviceTokenKey(device.MAC.toLower()), tokenRead);
}


void DeviceSessions::OnAnswer(Session &d, const QByteArray &body, qint64 utcMs)
{
    if (!m_running)
        return;
    const TAdevice &expected = m_known[size_t(d.expected)];
    // Reachability belongs to the address, whoever answers there, so it is updated before the test
    // of the owner and logged under the expected device.
    if (d.availability.Answered() == Availability::Event::Back)
        m_log(QStringLiteral("apparaat %1 weer bereikbaar").arg(DeviceLabel(expected)));
    d.refusalLogged = false;
    // Only the device that said it answers here, and only at the one
    // address where it is now.
    if (d.owner < 0 || m_known[size_t(d.owner)].IP != d.address)
        return;
    // From here on the owner counts, not the expected device. If devices 0 and 1 have swapped
    // addresses, the session started for 0 records under the serial of 1. Two sessions that find
    // the same owner do not record it twice when their addresses differ, as only one can match its
    // IP.
    const TAdevice &device = m_known[size_t(d.owner)];
    const FlatReply flat = FlattenReply(QString::fromUtf8(body),
                                        ResultCode::RawReply + CallType::Data);
    const auto lookup = [&flat](const QString &key) { return FieldValue(flat.lines, key); };
    Reading reading = ReadingFromReply(
        lookup, device.MAC, device.IP, device.PType, device.PName, utcMs);
    reading.firmware = d.firmware;
    // The reading is still put into the feed. The log line comes once per device, also across a
    // later Start, because m_droppedLogged is not emptied.
    if (reading.sample.dropped != 0 && !m_droppedLogged.contains(reading.sample.device)) {
        m_droppedLogged.append(reading.sample.device);
        m_log(QStringLiteral("apparaat %1 meldt onmogelijke waarden; die worden niet opgeslagen: %2")
                  .arg(DeviceLabel(device), History::DroppedMembers(reading.sample.dropped).join(
                                          QStringLiteral(", "))));
    }
    ++m_readings;
    m_feed.Put(reading, m_config.intervalMs);
}


void DeviceSessions::OnFailure(Session &d, const QString &error, bool refused)
{
    if (!m_running)
        return;
    // A refused token is trouble of its own: the device itself answers.
    if (refused) {
        // Leaves the availability alone. The flag is cleared by the next answer, so a token
        // refused again and again gives one line.
        if (!d.refusalLogged)
            m_log(QStringLiteral("apparaat %1: %2; koppel het opnieuw in het venster van Wattwacht")
                      .arg(DeviceLabel(m_known[size_t(d.expected)]), error));
        d.refusalLogged = true;
        return;
    }
    if (d.availability.Failed() == Availability::Event::Unreachable)
        m_log(QStringLiteral("apparaat %1 onbereikbaar: %2").arg(DeviceLabel(m_known[size_t(d.expected)]), error));
}


void DeviceSessions::OnIdentified(Session &d, const QString &serial, const QString &productType)
{
    if (!m_running)
        return;
    // This reference stays valid to the end: Relocate may add a session, but m_known itself does
    // not grow here.
    TAdevice &expected = m_known[size_t(d.expected)];
    int found = KnownBySerial(serial);
    // A line of the file without a serial takes the one that answers at its address.
    if (found < 0 && expected.MAC.trimmed().isEmpty() && expected.IP == d.address
        && TypeFits(expected, productType)) {
        // The old serial is kept for WriteDevice, which finds the record by what the file still
        // says.
        const QString before = expected.MAC;
        expected.MAC = serial;
        if (expected.PType.isEmpty())
            expected.PType = productType;
        m_log(QStringLiteral("apparaat %1: serienummer %2 opgevraagd").arg(DeviceLabel(expected), serial));
        WriteDevice(d.expected, before, expected.IP);
        found = d.expected;
    }
    if (found >= 0 && !TypeFits(m_known[size_t(found)], productType))
        found = -1; // the same serial on another kind of device is no device of ours
    d.owner = found;
    if (found == d.expected) {
        if (d.mismatchLogged)
            m_log(QStringLiteral("op %1 antwoordt weer %2").arg(d.address, DeviceLabel(expected)));
        d.mismatchLogged = false;
        // The device had been moved to another address in the list and now answers here again, so
        // its entry is set back.
        if (expected.IP != d.address) {
            const QString before = expected.IP;
            expected.IP = d.address;
            WriteDevice(found, expected.MAC, before);
        }
        return;
    }
    if (!d.mismatchLogged) {
        d.mismatchLogged = true;
        m_log(QStringLiteral("op %1 antwoordt een ander apparaat (serienummer %2, %3) dan %4: "
                             "voor dit adres wordt %4 niet meer opgenomen")
                  .arg(d.address, serial, productType.isEmpty() ? QStringLiteral("?") : productType,
                       DeviceLabel(expected)));
    }
    // Relocation by serial: a device of the list found here is recorded here.
    if (found >= 0 && m_known[size_t(found)].IP != d.address) {
        // With devices 0 and 1 swapped, the session of 0 finds 1 and gives it this address. The
        // entry of 0 still names this address too, so Relocate looks for it; when the session of 1
        // finds 0, that entry is moved in the same way.
        TAdevice &moved = m_known[size_t(found)];
        const QString before = moved.IP;
        moved.IP = d.address;
        m_log(QStringLiteral("apparaat %1 gevonden op %2 (was %3)").arg(DeviceLabel(moved), d.address, before));
        WriteDevice(found, moved.MAC, before);
    }
    if (expected.IP == d.address)
        Relocate(d.expected, d.address);
}


void DeviceSessions::Relocate(int known, const QString &notAt)
{
    TAdevice &device = m_known[size_t(known)];
    if (device.MAC.trimmed().isEmpty())
        return;
    const QStringList table = Platform().NeighbourTable().split(QLatin1Char('\n'));
    const QString found = AddressOfMac(table, device.MAC_Net());
    if (found.isEmpty() || found == HostOf(notAt))
        return;
    // Hosts are compared without their ports, since the neighbour table lists addresses only.
    // Where a session already polls, its own OnIdentified makes the move.
    for (const auto &other : m_sessions)
        if (HostOf(other->address) == found)
            return; // polled already: who answers there tells
    const QString before = device.IP;
    // Set before the new session starts: StartSession compares the address with this entry to
    // decide on feeding, and OnAnswer to decide on recording. The session at the old address is
    // kept, so a return of the device is noticed there.
    device.IP = found;
    m_log(QStringLiteral("apparaat %1 gevonden op %2 (was %3)").arg(DeviceLabel(device), found, before));
    WriteDevice(known, device.MAC, before);
    const QString certificateName = m_config.secondApi.value(device.MAC.toLower());
    if (certificateName.isEmpty())
        StartSession(known, found, {});
}


void DeviceSessions::WriteDevice(int known, const QString &serialBefore, const QString &addressBefore)
{
    if (m_config.deviceFile.isEmpty())
        return;
    // Callers change m_known first and pass the old values as the search key. A failed write is
    // only logged; the entry in memory keeps the new values and recording goes on with them.
    const TAdevice &device = m_known[size_t(known)];
    QString error;
    if (!UpdateDeviceRecord(m_config.deviceFile, serialBefore.trimmed(), addressBefore, device.IP,
                            device.MAC, &error))
        m_log(QStringLiteral("apparatenbestand niet bijgewerkt: ") + error);
}


} // namespace Live
