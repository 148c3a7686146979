// The live push of a device on the second API in the main window: while the
// link is live, the poll timer only paces the pushed readings; when it
// drops, polling takes over and the link is tried again later.
#include "apiv2/devicelinks.h"
#include "apiv2/fieldmap.h"
#include "apiv2/pushfeed.h"
#include "app/mainform.h"
#include "engine/mailbox.h"
#include "engine/worker.h"
#include "store/device.h"

#include <QJsonDocument>
#include <QMutexLocker>

SecondApi::TPushFeed &TMainForm::PushFeed()
{
    if (!m_pushFeed) {
        m_pushFeed = new SecondApi::TPushFeed(this);
        SecondApi::TPushFeed *feed = m_pushFeed;
        connect(feed->link, &SecondApi::TPushLink::live, this, [feed] { feed->backoff.reset(); });
        connect(feed->link, &SecondApi::TPushLink::measurement, this, [this, feed](const QJsonObject &data) {
            feed->pending = data;
            if (feed->spacingAllows(int(NumberBox11->Value())))
                ShowPushedReading();
        });
        connect(feed->link, &SecondApi::TPushLink::system, this, [this, feed](const QJsonObject &data) {
            if (!m_secondApi || feed->serial.isEmpty())
                return;
            feed->system = data;
            // Kept for the polling that takes over when the link drops.
            const QByteArray text = QJsonDocument(data).toJson(QJsonDocument::Compact);
            const std::shared_ptr<SecondApi::TSystemCache> cache = m_secondApi->systemCache(feed->serial);
            QMutexLocker lock(&cache->lock);
            cache->reply = text;
        });
        connect(feed->link, &SecondApi::TPushLink::batteries, this, [this, feed](const QByteArray &data) {
            const TAdevice *device = ActiveDevice();
            if (m_closed || !device || device->MAC != feed->serial || !BatteryGroupDue())
                return;
            feed->batteriesPushed = true;
            ShowBatteryGroup(data);
        });
        connect(feed->link, &SecondApi::TPushLink::dropped, this, [this, feed](const QString &) {
            feed->pending.reset();
            feed->batteriesPushed = false;
            feed->retry->start(feed->backoff.next());
            // Polling goes on meanwhile.
            if (!m_closed && !Timer1->Enabled())
                UpdatePollTimer();
        });
    }
    return *m_pushFeed;
}

bool TMainForm::SecondApiPushTick()
{
    TAdevice *device = ActiveDevice();
    const bool wanted = IsSecondApiDevice(device) && m_secondApi->hasToken(device->MAC);
    if (!wanted) {
        if (m_pushFeed)
            m_pushFeed->stop();
        return false;
    }
    SecondApi::TPushFeed &feed = PushFeed();
    if (feed.serial != device->MAC) {
        feed.stop();
        feed.serial = device->MAC;
    }
    switch (feed.link->state()) {
    case SecondApi::TPushLink::State::Live:
        if (!ShowPushedReading())
            Timer1->SetEnabled(true); // nothing new yet
        return true;
    case SecondApi::TPushLink::State::Connecting:
    case SecondApi::TPushLink::State::Authorising:
        // No request beside the link being made: one connection at a time.
        Timer1->SetEnabled(true);
        return true;
    case SecondApi::TPushLink::State::Closed:
        break;
    }
    if (feed.retry->isActive())
        return false; // poll until the next try
    feed.link->open(device->IP, m_secondApi->access(device->MAC));
    Timer1->SetEnabled(true);
    return true;
}

bool TMainForm::ShowPushedReading()
{
    if (!m_pushFeed || !m_pushFeed->pending || m_closed || !GoRun || !ResultMailbox || !BusyState)
        return false;
    TAdevice *device = ActiveDevice();
    if (!device || device->MAC != m_pushFeed->serial)
        return false;
    // Only while the engine is idle: the reading takes the place of a
    // worker's data reply in the mailbox.
    if (BusyState->Value() != 0 || (TheHttp && TheHttp->isRunning()) || TimerDataAfhandel->Enabled()
        || m_commandWaiting)
        return false;
    if (m_pushFeed->system.isEmpty()) {
        // Not pushed yet: what the last polled system reply said, if any.
        const std::shared_ptr<SecondApi::TSystemCache> cache = m_secondApi->systemCache(device->MAC);
        QMutexLocker lock(&cache->lock);
        m_pushFeed->system = QJsonDocument::fromJson(cache->reply).object();
    }
    ResultMailbox->Clear();
    ResultMailbox->SetText(QString::fromLocal8Bit(ApiV2::DataReply(*m_pushFeed->pending, m_pushFeed->system)));
    ResultMailbox->SetTag(ResultCode::RawReply + CallType::Data);
    m_pushFeed->pending.reset();
    m_pushFeed->shown.restart();
    ++m_pushFeed->shownCount;
    Timer1->SetEnabled(false);
    ScheduleResult(0);
    return true;
}

bool TMainForm::BatteriesPushed() const
{
    const TAdevice *device = ActiveDevice();
    return m_pushFeed && device && device->MAC == m_pushFeed->serial && m_pushFeed->batteriesPushed
           && m_pushFeed->link->state() == SecondApi::TPushLink::State::Live;
}

bool TMainForm::FollowUpDue()
{
    TAdevice *device = ActiveDevice();
    if (!m_pushFeed || !device || device->MAC != m_pushFeed->serial
        || m_pushFeed->link->state() != SecondApi::TPushLink::State::Live)
        return true; // a polled reply: each has its follow-up
    if (!m_pushFeed->followUpDue())
        return false;
    m_pushFeed->followedUp.restart();
    return true;
}
