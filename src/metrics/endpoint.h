// The /metrics endpoint: a small HTTP server (scrapeserver.h) that answers
// GET /metrics with the exposition of the latest readings. Everything else
// is 404 (405 for another method on /metrics). Lives on the thread that
// feeds it (the UI thread, or the headless recorder's main thread); its
// limits keep any client from holding that thread or the program's files.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "metrics/latest.h"
#include "metrics/settings.h"



namespace Metrics {

class ScrapeServer;

class Endpoint : public QObject
{
    Q_OBJECT
public:
    explicit Endpoint(QObject *parent = nullptr);
    ~Endpoint() override;

    // Starts, moves or stops the server as the settings say. A port of 0
    // takes any free port (tests). False, with *error in Dutch, when the
    // address cannot be listened on; the server is then off.
    bool Apply(const Settings &settings, QString *error = nullptr);
    bool IsListening() const { return m_port != 0; }
    // The port listened on, 0 when off.
    quint16 Port() const { return m_port; }

    // The latest reading of a device that polls every intervalMs.
    void Put(const Reading &reading, int intervalMs);
    void Remove(const QString &device);

    // Lines that follow the devices' families on every page (the household's
    // figures), made when the page is asked for; none when empty.
    using Block = std::function<QByteArray()>;
    void SetBlock(Block block) { m_block = std::move(block); }

    // The page as served now.
    QByteArray Page();
    // Connections open now.
    int ConnectionCount() const;

private:
    std::unique_ptr<ScrapeServer> m_server;
    Settings m_settings;
    quint16 m_port = 0;
    LatestReadings m_latest;
    Block m_block;
    QElapsedTimer m_clock;
};

} // namespace Metrics
