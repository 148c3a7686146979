// The live page of a device on the second API fed by its push: the link,
// the growing wait before it is tried again, and the newest measurement
// that waits for its turn (the poll interval is the least time between two
// shown readings).
#pragma once

#include "apiv2/pushlink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace SecondApi {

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
        pending.clear();
        serial.clear();
        backoff.reset();
    }
    // True when a reading shown now keeps the least spacing.
    bool spacingAllows(int intervalMs) const { return !shown.isValid() || shown.elapsed() >= intervalMs; }

    TPushLink *link;
    QTimer *retry;      // runs while the link waits for its next try
    TBackoff backoff;
    QString serial;     // the device the link is for
    QByteArray pending; // the newest measurement not yet shown
    QElapsedTimer shown; // since the last shown reading
    int shownCount = 0;  // readings shown from the push
};

} // namespace SecondApi
