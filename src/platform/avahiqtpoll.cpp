#include "platform/avahiqtpoll.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <sys/time.h>

#include <avahi-common/timeval.h>

// The structures Avahi only knows by name. A watch or timeout that Avahi
// frees while its own callback runs is deleted once control is back in the
// event loop.
struct AvahiWatch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    int fd = -1;
    AvahiWatchEvent events{};
    AvahiWatchEvent lastEvent{};
};

struct AvahiTimeout
{
    QTimer *timer = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
};

namespace {

// The longest a QTimer can wait.
constexpr qint64 MaxTimerMs = 0x7fffffff;

// The notifier or timer whose signal is being handled: it must outlive its
// own signal, so it is deleted later; every other one at once.
const QObject *g_firing = nullptr;

void Release(QObject *object)
{
    if (object == g_firing)
        object->deleteLater();
    else
        delete object;
}

void Fire(AvahiWatch *w, QSocketNotifier *from, AvahiWatchEvent event)
{
    w->lastEvent = event;
    const QObject *outer = g_firing;
    g_firing = from;
    w->callback(w, w->fd, event, w->userdata); // may free w
    g_firing = outer;
}

void ApplyEvents(AvahiWatch *w, AvahiWatchEvent events)
{
    w->events = events;
    w->read->setEnabled((events & AVAHI_WATCH_IN) != 0);
    w->write->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch *WatchNew(const AvahiPoll *, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void *userdata)
{
    auto *w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    w->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    w->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(w->read, &QSocketNotifier::activated, w->read, [w] { Fire(w, w->read, AVAHI_WATCH_IN); });
    QObject::connect(w->write, &QSocketNotifier::activated, w->write, [w] { Fire(w, w->write, AVAHI_WATCH_OUT); });
    ApplyEvents(w, events);
    return w;
}

void WatchUpdate(AvahiWatch *w, AvahiWatchEvent events)
{
    ApplyEvents(w, events);
}

AvahiWatchEvent WatchGetEvents(AvahiWatch *w)
{
    return w->lastEvent;
}

void WatchFree(AvahiWatch *w)
{
    for (QSocketNotifier *n : {w->read, w->write}) {
        n->setEnabled(false);
        QObject::disconnect(n, nullptr, nullptr, nullptr);
        Release(n);
    }
    delete w;
}

void Arm(AvahiTimeout *t, const struct timeval *tv)
{
    if (!tv) {
        t->timer->stop();
        return;
    }
    // avahi_age is how long ago tv was (negative: how far ahead it lies).
    const AvahiUsec ahead = -avahi_age(tv);
    const qint64 ms = ahead <= 0 ? 0 : std::min<qint64>((ahead + 999) / 1000, MaxTimerMs);
    t->timer->start(int(ms));
}

AvahiTimeout *TimeoutNew(const AvahiPoll *, const struct timeval *tv, AvahiTimeoutCallback callback,
                         void *userdata)
{
    auto *t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer;
    t->timer->setSingleShot(true);
    t->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] {
        const QObject *outer = g_firing;
        g_firing = t->timer;
        t->callback(t, t->userdata); // may free t
        g_firing = outer;
    });
    Arm(t, tv);
    return t;
}

void TimeoutUpdate(AvahiTimeout *t, const struct timeval *tv)
{
    Arm(t, tv);
}

void TimeoutFree(AvahiTimeout *t)
{
    t->timer->stop();
    QObject::disconnect(t->timer, nullptr, nullptr, nullptr);
    Release(t->timer);
    delete t;
}

} // namespace

TAvahiQtPoll::TAvahiQtPoll()
{
    m_api.userdata = this;
    m_api.watch_new = WatchNew;
    m_api.watch_update = WatchUpdate;
    m_api.watch_get_events = WatchGetEvents;
    m_api.watch_free = WatchFree;
    m_api.timeout_new = TimeoutNew;
    m_api.timeout_update = TimeoutUpdate;
    m_api.timeout_free = TimeoutFree;
}

TAvahiQtPoll::~TAvahiQtPoll() = default;
