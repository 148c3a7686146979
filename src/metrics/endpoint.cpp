/*
 * Joins the store of latest readings to the HTTP server. Put files each reading under the time of
 * one running clock, and a scrape calls Page, which judges by that same clock which devices are
 * up. Readings are kept apart from the server, so they outlast a restart by Apply.
 */
#include "metrics/endpoint.h"

#include <QHostAddress>

#include "metrics/exposition.h"
#include "metrics/scrapeserver.h"

namespace Metrics {

Endpoint::Endpoint(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

// Defined here, where ScrapeServer is a complete type, as the unique_ptr needs to delete it.
Endpoint::~Endpoint() = default;

bool Endpoint::Apply(const Settings &settings, QString *error)
{
    // After a failed start the same settings are tried again, since nothing is listening.
    if (settings == m_settings && (IsListening() || !settings.enabled))
        return true;
    // The old server goes first, so that its port is free if the new settings use it again.
    m_server.reset();
    m_port = 0;
    m_settings = settings;
    if (!settings.enabled)
        return true;
    QString why;
    if (!ValidAddress(settings.address, &why)) {
        if (error)
            *error = why;
        return false;
    }
    auto server = std::make_unique<ScrapeServer>(QByteArrayLiteral("/metrics"),
                                                 QByteArray(ContentType), [this] { return Page(); });
    const quint16 port = server->Listen(QHostAddress(settings.address.trimmed()), settings.port);
    if (port == 0) {
        if (error)
            *error = QStringLiteral("kan niet luisteren op %1 poort %2")
                         .arg(settings.address.trimmed())
                         .arg(settings.port);
        return false;
    }
    m_server = std::move(server);
    m_port = port;
    return true;
}

void Endpoint::Put(const Reading &reading, int intervalMs)
{
    m_latest.Put(reading, intervalMs, m_clock.elapsed());
}

void Endpoint::Remove(const QString &device)
{
    m_latest.Remove(device);
}

int Endpoint::ConnectionCount() const
{
    return m_server ? m_server->ConnectionCount() : 0;
}

QByteArray Endpoint::Page()
{
    QByteArray page = FormatExposition(m_latest.States(m_clock.elapsed()));
    if (m_block)
        page += m_block();
    return page;
}

} // namespace Metrics
