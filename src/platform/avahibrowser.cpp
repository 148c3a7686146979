// The service browser on Avahi: one client on the Qt event loop, a browser
// per service type, and a resolver per instance seen, kept until the
// instance goes or is resolved.
#include "platform/avahiqtpoll.h"
#include "platform/servicebrowser.h"

#include <QHash>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>

namespace {

// Each instance takes the same path through the static callbacks: OnBrowse starts a resolver for
// it, OnResolve turns the answer into Found, and both work towards the single Settled signal. The
// callbacks get the object as userdata, so it must not be moved or destroyed while the client
// lives.
class TAvahiServiceBrowser final : public TServiceBrowser
{
public:
    // Release has to run here, in the body, while m_poll still exists: freeing the client hands
    // its watches and timeouts back through that poll API.
    ~TAvahiServiceBrowser() override { Release(); }

    bool Start(const QStringList &serviceTypes) override
    {
        // A second Start begins afresh, with no browsers or resolvers left from the first.
        Release();
        int error = 0;
        // Without AVAHI_CLIENT_NO_FAIL the call fails at once when no daemon
        // answers on the system bus.
        m_client = avahi_client_new(m_poll.Api(), AvahiClientFlags(0), OnClient, this, &error);
        if (!m_client) {
            m_failure = QString::fromUtf8(avahi_strerror(error));
            return false;
        }
        for (const QString &type : serviceTypes) {
            const QByteArray t = type.toUtf8();
            AvahiServiceBrowser *b =
                avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, t.constData(),
                                          nullptr, AvahiLookupFlags(0), OnBrowse, this);
            if (!b) {
                m_failure = QString::fromUtf8(avahi_strerror(avahi_client_errno(m_client)));
                // It is all or nothing: one type that cannot be browsed also ends the browsers
                // already made.
                Release();
                return false;
            }
            m_browsers.append(b);
        }
        // Each browser is expected to report once that it has told all it knows, so two service
        // types start the count at 2.
        m_unsettled = int(m_browsers.size());
        m_settled = false;
        return true;
    }

    QString Failure() const override { return m_failure; }

private:
    using TKey = QPair<QString, QString>; // service type, instance name

    void Release()
    {
        // The order matters: avahi_client_free also frees the browsers and resolvers that still
        // hang on the client, so freeing them after it would touch dead pointers.
        for (AvahiServiceResolver *r : std::as_const(m_resolvers))
            avahi_service_resolver_free(r);
        m_resolvers.clear();
        for (AvahiServiceBrowser *b : std::as_const(m_browsers))
            avahi_service_browser_free(b);
        m_browsers.clear();
        if (m_client)
            avahi_client_free(m_client);
        m_client = nullptr;
    }

    static void OnClient(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<TAvahiServiceBrowser *>(userdata);
        // avahi_client_new calls back before it returns, when m_client is still null. A failure at
        // that moment is reported by Start's return value, not by Lost as well.
        if (state != AVAHI_CLIENT_FAILURE || !self->m_client)
            return;
        self->m_failure = QString::fromUtf8(avahi_strerror(avahi_client_errno(client)));
        emit self->Lost(self->m_failure);
    }

    static void OnBrowse(AvahiServiceBrowser *, AvahiIfIndex iface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type,
                         const char *domain, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<TAvahiServiceBrowser *>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            const TKey key(QString::fromUtf8(type), QString::fromUtf8(name));
            // All interfaces are browsed, so a device reachable over two of them is announced
            // twice. While the first resolver runs the second announcement is ignored; after it
            // has answered, a new announcement resolves again.
            if (self->m_resolvers.contains(key))
                return;
            AvahiServiceResolver *r = avahi_service_resolver_new(
                self->m_client, iface, protocol, name, type, domain, AVAHI_PROTO_INET,
                AvahiLookupFlags(0), OnResolve, self);
            // An instance whose resolver cannot be made is not entered, so Settled does not wait
            // for it.
            if (r)
                self->m_resolvers.insert(key, r);
            return;
        }
        case AVAHI_BROWSER_REMOVE: {
            const TKey key(QString::fromUtf8(type), QString::fromUtf8(name));
            // The take gives null when the instance was already resolved. A resolver still waiting
            // is freed, so no Found can follow this Gone.
            if (AvahiServiceResolver *r = self->m_resolvers.take(key))
                avahi_service_resolver_free(r);
            emit self->Gone(key.first, key.second);
            return;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
            if (self->m_unsettled > 0)
                --self->m_unsettled;
            self->SettleIfDone();
            return;
        case AVAHI_BROWSER_FAILURE:
            self->m_failure =
                QString::fromUtf8(avahi_strerror(avahi_client_errno(self->m_client)));
            emit self->Lost(self->m_failure);
            return;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            return;
        }
    }

    static void OnResolve(AvahiServiceResolver *r, AvahiIfIndex, AvahiProtocol,
                          AvahiResolverEvent event, const char *name, const char *type,
                          const char *, const char *, const AvahiAddress *address, uint16_t port,
                          AvahiStringList *txt, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<TAvahiServiceBrowser *>(userdata);
        const TKey key(QString::fromUtf8(type), QString::fromUtf8(name));
        // One answer is enough: the resolver goes; a change of address comes
        // as the instance going and coming again.
        if (self->m_resolvers.value(key) == r)
            self->m_resolvers.remove(key);
        // A resolver that fails or times out ends in the other branch: no Found, but it no longer
        // holds up Settled.
        if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, address);
            TAnnouncement a;
            a.serviceType = key.first;
            a.name = key.second;
            a.address = QString::fromLatin1(text);
            a.port = port;
            // TXT entries are copied by their length, as they may hold any bytes, zeros included.
            for (AvahiStringList *s = txt; s; s = avahi_string_list_get_next(s))
                a.txt.append(QByteArray(reinterpret_cast<const char *>(avahi_string_list_get_text(s)),
                                        qsizetype(avahi_string_list_get_size(s))));
            // The name, address and TXT data belong to the event being handled; they are all
            // copied into the announcement before the resolver goes.
            avahi_service_resolver_free(r);
            emit self->Found(a);
        } else {
            avahi_service_resolver_free(r);
        }
        // Checked after Found, so that the last instance's announcement comes before Settled.
        self->SettleIfDone();
    }

    // Settled once every browser has had all the network knew and every
    // instance then seen has been resolved (or failed to).
    void SettleIfDone()
    {
        // With two types and one instance, the count goes from 2 to 0 while m_resolvers still
        // holds that instance; only its OnResolve lets this pass. m_settled keeps later arrivals
        // from settling again.
        if (m_settled || m_unsettled > 0 || !m_resolvers.isEmpty())
            return;
        m_settled = true;
        emit Settled();
    }

    TAvahiQtPoll m_poll;
    AvahiClient *m_client = nullptr;
    QList<AvahiServiceBrowser *> m_browsers;
    // Only instances still being resolved.
    QHash<TKey, AvahiServiceResolver *> m_resolvers;
    int m_unsettled = 0;
    bool m_settled = false;
    QString m_failure;
};

} // namespace

std::unique_ptr<TServiceBrowser> MakeAvahiServiceBrowser()
{
    return std::make_unique<TAvahiServiceBrowser>();
}
