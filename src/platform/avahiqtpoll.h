// Avahi's client library asks its host program for a poll API: watches on
// file descriptors and timeouts. This one runs them on the Qt event loop of
// the thread that creates it, so that every Avahi callback arrives there.
#pragma once

#include <avahi-common/watch.h>

#include <memory>

class TAvahiQtPoll
{
public:
    TAvahiQtPoll();
    ~TAvahiQtPoll();
    TAvahiQtPoll(const TAvahiQtPoll &) = delete;
    TAvahiQtPoll &operator=(const TAvahiQtPoll &) = delete;

    const AvahiPoll *Api() const { return &m_api; }

private:
    AvahiPoll m_api{};
};
