/*
 * Puts readings that a device pushes over its link into the mailbox and hands them to the handler
 * that takes polled replies. An arriving measurement and the poll timer's tick both lead to
 * showPending, so a reading held back by the spacing or a busy engine can still be shown at a
 * later tick. One feed serves whichever device is shown: pollTick opens, moves and stops its link
 * and sets its serial, and a reading is shown only while that serial matches the shown device.
 */
#include "gui/apiv2/shownpush.h"

#include "apiv2/devicelinks.h"
#include "apiv2/fieldmap.h"
#include "apiv2/pushfeed.h"
#include "app/controls.h"
#include "engine/mailbox.h"
#include "engine/requests.h"
#include "store/device.h"

#include <QJsonDocument>
#include <QMutexLocker>

#include <utility>

namespace SecondApi {

ShownPush::ShownPush(ShownPushPort port, QObject *parent)
    : QObject(parent)
    , m_port(std::move(port))
{
}

TPushFeed &ShownPush::feed()
{
    if (m_feed)
        return *m_feed;
    m_feed = new TPushFeed(this);
    TPushFeed *feed = m_feed;
    connect(feed->link, &TPushLink::live, this, [feed] { feed->backoff.reset(); });
    connect(feed->link, &TPushLink::measurement, this, [this, feed](const QJsonObject &data) {
        // Stored before the spacing check: a reading that comes too early waits here, and a newer
        // one replaces it, so readings never queue up.
        feed->pending = data;
        if (feed->spacingAllows(m_port.pollIntervalMs()))
            showPending();
    });
    connect(feed->link, &TPushLink::system, this, [this, feed](const QJsonObject &data) {
        if (!m_port.devices || feed->serial.isEmpty())
            return;
        feed->system = data;
        // Kept for the polling that takes over when the link drops.
        const QByteArray text = QJsonDocument(data).toJson(QJsonDocument::Compact);
        const std::shared_ptr<TSystemCache> cache = m_port.devices->systemCache(feed->serial);
        QMutexLocker lock(&cache->lock);
        cache->reply = text;
    });
    connect(feed->link, &TPushLink::batteries, this, [this, feed](const QByteArray &data) {
        if (m_port.closed || !forShown(m_port.shownDevice()) || !m_port.batteryGroupDue())
            return;
        feed->batteriesPushed = true;
        m_port.showBatteryGroup(data);
    });
    connect(feed->link, &TPushLink::dropped, this, [this, feed](const QString &) {
        // A reading left from the dropped link must not appear after polling has brought newer
        // ones.
        feed->pending.reset();
        feed->batteriesPushed = false;
        // While this timer runs, pollTick returns false and the device is polled.
        feed->retry->start(feed->backoff.next());
        // Polling goes on meanwhile.
        if (!m_port.closed && !m_port.pollTimer->Enabled())
            m_port.updatePollTimer();
    });
    return *m_feed;
}

bool ShownPush::pollTick()
{
    TAdevice *device = m_port.shownDevice();
    TDeviceLinks *devices = m_port.devices;
    const bool wanted = device && devices && devices->isSecond(device->MAC) && devices->hasToken(device->MAC);
    if (!wanted) {
        if (m_feed)
            m_feed->stop();
        return false;
    }
    TPushFeed &push = feed();
    // Another device is shown now: the old link stops before the serial changes, so the feed is
    // not labelled with the new device while still linked to the old one.
    if (push.serial != device->MAC) {
        push.stop();
        push.serial = device->MAC;
    }
    switch (push.link->state()) {
    case TPushLink::State::Live:
        // On success showPending has already stopped the timer and run the handler, so the timer
        // is left as they set it.
        if (!showPending())
            m_port.pollTimer->SetEnabled(true); // nothing new yet
        return true;
    case TPushLink::State::Connecting:
    case TPushLink::State::Authorising:
        // No request beside the link being made: one connection at a time.
        m_port.pollTimer->SetEnabled(true);
        return true;
    case TPushLink::State::Closed:
        break;
    }
    if (push.retry->isActive())
        return false; // poll until the next try
    push.link->open(device->IP, devices->access(device->MAC));
    m_port.pollTimer->SetEnabled(true);
    return true;
}

bool ShownPush::showPending()
{
    if (!m_feed || !m_feed->pending || m_port.closed || !m_port.running || !m_port.mailbox
        || !m_port.busyState)
        return false;
    if (!forShown(m_port.shownDevice()))
        return false;
    // Only while the engine is idle: the reading takes the place of a
    // worker's data reply in the mailbox.
    if (m_port.busyState->Value() != 0 || m_port.engineWorking())
        return false;
    if (m_feed->system.isEmpty()) {
        // Not pushed yet: what the last polled system reply said, if any.
        const std::shared_ptr<TSystemCache> cache = m_port.devices->systemCache(m_feed->serial);
        QMutexLocker lock(&cache->lock);
        // An empty or unreadable cached reply gives an empty object, so the cache is looked at
        // again for the next reading.
        m_feed->system = QJsonDocument::fromJson(cache->reply).object();
    }
    TThreadStringList *mailbox = m_port.mailbox;
    mailbox->Clear();
    mailbox->SetText(QString::fromLocal8Bit(ApiV2::DataReply(*m_feed->pending, m_feed->system)));
    mailbox->SetTag(ResultCode::RawReply + CallType::Data);
    // Cleared before the handler runs, so a call to showPending from within it cannot show the
    // same reading twice.
    m_feed->pending.reset();
    m_feed->shown.restart();
    ++m_feed->shownCount;
    m_port.pollTimer->SetEnabled(false);
    m_port.handleResult();
    return true;
}

bool ShownPush::batteriesPushed() const
{
    // forShown comes first because it also establishes that m_feed is not null.
    return forShown(m_port.shownDevice()) && m_feed->batteriesPushed
           && m_feed->link->state() == TPushLink::State::Live;
}

bool ShownPush::followUpDue()
{
    if (!forShown(m_port.shownDevice()) || m_feed->link->state() != TPushLink::State::Live)
        return true; // a polled reply: each has its follow-up
    if (!m_feed->followUpDue())
        return false;
    // A true answer on a live link restarts the period, so asking twice for one reading can give
    // two different answers.
    m_feed->followedUp.restart();
    return true;
}

bool ShownPush::forShown(const TAdevice *device) const
{
    return m_feed && device && device->MAC == m_feed->serial;
}

} // namespace SecondApi
