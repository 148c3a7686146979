// What the live page of a device on the second API keeps of its push: the
// link, the growing wait before it is tried again, and the newest
// measurement that waits for its turn (the poll interval is the least time
// between two shown readings). No window: the page reads it.
#pragma once

#include "apiv2/pushlink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace SecondApi {

// While the push is live, the requests that follow a reading (the telegram
// with the phases' details, the battery group unless the link brings it) are
// made at this pace rather than after every reading: each is a TLS
// connection of its own.
constexpr int kFollowUpIntervalMs = 10000;

class TPushFeed : public QObject
{
    Q_OBJECT
public:
    explicit TPushFeed(QObject *parent = nullptr)
        : QObject(parent)
        , link(new TPushLink(this))
        , retry(new QTimer(this))
    {
        retry->setSingleShot(true);
    }

    // Ends the link and forgets what it brought.
    void stop()
    {
        link->close();
        retry->stop();
        pending.reset();
        system = {};
        serial.clear();
        backoff.reset();
        followedUp.invalidate();
        batteriesPushed = false;
    }
    // True when a reading shown now keeps the least spacing.
    bool spacingAllows(int intervalMs) const { return !shown.isValid() || shown.elapsed() >= intervalMs; }
    // True when a pushed reading may be followed by the follow-up requests.
    bool followUpDue() const { return !followedUp.isValid() || followedUp.elapsed() >= kFollowUpIntervalMs; }

    TPushLink *link;
    QTimer *retry;      // runs while the link waits for its next try
    TBackoff backoff;
    QString serial;     // the device the link is for
    std::optional<QJsonObject> pending; // the newest measurement not yet shown
    QJsonObject system;  // the newest system values, parsed once
    QElapsedTimer shown; // since the last shown reading
    int shownCount = 0;  // readings shown from the push
    QElapsedTimer followedUp; // since the last follow-up requests after a pushed reading
    bool batteriesPushed = false; // the link brings the battery group: it is not asked for
};

} // namespace SecondApi
