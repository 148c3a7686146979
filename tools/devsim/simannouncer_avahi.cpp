// The announcer through the Avahi daemon (Linux).
#include "simannouncer.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

namespace {

// Locks Avahi's thread out for as long as it lives.
class PollLock
{
public:
    explicit PollLock(AvahiThreadedPoll *poll)
        : m_poll(poll)
    {
        avahi_threaded_poll_lock(m_poll);
    }
    ~PollLock() { avahi_threaded_poll_unlock(m_poll); }
    // A copy would unlock the poll a second time.
    PollLock(const PollLock &) = delete;
    PollLock &operator=(const PollLock &) = delete;

private:
    AvahiThreadedPoll *m_poll;
};

} // namespace

// Lives on the heap because Avahi's callback keeps a pointer to it, which must stay valid while
// m_groups grows. Avahi's thread may write the state, so it is read under PollLock.
struct SimAnnouncer::Group
{
    AvahiEntryGroup *group = nullptr;
    State state = State::Publishing;
};

SimAnnouncer::SimAnnouncer() = default;

SimAnnouncer::~SimAnnouncer()
{
    // The thread stops first, so no callback can reach a Group that is being deleted. Entry groups
    // go before their client, and the poll goes last because the client runs on it.
    if (m_poll)
        avahi_threaded_poll_stop(m_poll);
    for (Group *g : std::as_const(m_groups)) {
        if (g && g->group)
            avahi_entry_group_free(g->group);
        delete g;
    }
    if (m_client)
        avahi_client_free(m_client);
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
}

bool SimAnnouncer::start(QString *error)
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll) {
        if (error)
            *error = QStringLiteral("no Avahi poll");
        return false;
    }
    int code = 0;
    // Without the no-fail flag this returns null when no daemon runs, instead of waiting for one.
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), nullptr,
                                nullptr, &code);
    if (!m_client) {
        // m_poll stays set after this failure; the destructor frees it.
        if (error)
            *error = QString::fromUtf8(avahi_strerror(code));
        return false;
    }
    if (avahi_threaded_poll_start(m_poll) < 0) {
        if (error)
            *error = QStringLiteral("cannot start the Avahi thread");
        return false;
    }
    return true;
}

int SimAnnouncer::publish(const QHostAddress &address, const QList<SimService> &services,
                          QString *error)
{
    if (!m_client)
        return -1;
    // Held for the whole method, so Avahi's thread cannot report on the group before it is
    // complete and listed.
    PollLock lock(m_poll);
    auto *g = new Group;
    // Freeing the entry group also drops the records added to it so far, so a failed publish
    // leaves nothing half done.
    const auto fail = [&](int code) {
        if (error)
            *error = QString::fromUtf8(avahi_strerror(code));
        if (g->group)
            avahi_entry_group_free(g->group);
        delete g;
        return -1;
    };
    g->group = avahi_entry_group_new(
        m_client,
        [](AvahiEntryGroup *, AvahiEntryGroupState state, void *userdata) {
            auto *group = static_cast<Group *>(userdata);
            // Other states, such as registering, leave the group at Publishing. A name already
            // taken on the network counts as failed.
            if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
                group->state = State::Established;
            else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
                group->state = State::Failed;
        },
        g);
    if (!g->group)
        return fail(avahi_client_errno(m_client));

    const QByteArray host = SimHostName(address).toUtf8();
    AvahiAddress a;
    if (!avahi_address_parse(address.toString().toLatin1().constData(), AVAHI_PROTO_INET, &a))
        return fail(AVAHI_ERR_INVALID_ADDRESS);
    // Adds the forward record only; no reverse name is claimed for the address.
    int code = avahi_entry_group_add_address(g->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                             AVAHI_PUBLISH_NO_REVERSE, host.constData(), &a);
    if (code < 0)
        return fail(code);
    for (const SimService &s : services) {
        AvahiStringList *txt = nullptr;
        // Avahi adds each string at the front of the list, so walking backwards keeps the order of
        // s.txt. Passing the size lets a value contain zero bytes.
        for (auto r = s.txt.crbegin(); r != s.txt.crend(); ++r)
            txt = avahi_string_list_add_arbitrary(
                txt, reinterpret_cast<const uint8_t *>(r->constData()), size_t(r->size()));
        code = avahi_entry_group_add_service_strlst(
            g->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
            s.name.toUtf8().constData(), s.type.toUtf8().constData(), nullptr, host.constData(),
            s.port, txt);
        // Freed before the result is checked, so a refused service does not leak the list.
        avahi_string_list_free(txt);
        if (code < 0)
            return fail(code);
    }
    // Nothing goes out before the commit. Success only means that the daemon took the group; the
    // callback reports later whether it was established.
    code = avahi_entry_group_commit(g->group);
    if (code < 0)
        return fail(code);
    m_groups.append(g);
    return int(m_groups.size()) - 1;
}

void SimAnnouncer::withdraw(int group)
{
    if (group < 0 || group >= m_groups.size() || !m_groups.at(group))
        return;
    PollLock lock(m_poll);
    Group *g = m_groups.at(group);
    avahi_entry_group_free(g->group);
    delete g;
    // The slot stays as null, because group numbers are list indexes and removing it would
    // renumber later groups.
    m_groups[group] = nullptr;
}

SimAnnouncer::State SimAnnouncer::state(int group) const
{
    // A withdrawn or unknown group reads as Failed.
    if (group < 0 || group >= m_groups.size() || !m_groups.at(group))
        return State::Failed;
    PollLock lock(m_poll);
    return m_groups.at(group)->state;
}
