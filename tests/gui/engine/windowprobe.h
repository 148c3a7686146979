// Watching a running main window from a test: every result the dispatcher
// takes up, the most workers ever alive at once, and whether the engine has
// come to rest.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class TMainForm;

namespace TestSupport {

// One result as the dispatcher found it, before it acted on it: the
// mailbox's tag (100 + call type for a reply with status 200, 50, 51), its
// text (for 50 and 51 only) and the result timer's flags.
struct TDispatched
{
    int mailboxTag = 0;
    QString text;
    quint32 flags = 0;
};

class TWindowProbe : public QObject
{
public:
    explicit TWindowProbe(TMainForm &form);
    ~TWindowProbe() override;

    QList<TDispatched> Dispatched() const { return m_dispatched; }
    // Off: only the counts below are kept (a long run would pile up the list).
    void KeepList(bool keep) { m_keepList = keep; }
    int Replies() const { return m_replies; }
    int Statuses() const { return m_statuses; }
    int Failures() const { return m_failures; }
    int MostWorkers() const { return m_mostWorkers; }

    // No worker, no result waiting, busy state 0 and no modal box.
    bool Idle() const;
    // Waits until the window has been idle for stableMs on end (a queued
    // follow-up request leaves only a short idle gap before it starts).
    bool SettleIdle(int stableMs, int timeoutMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TMainForm &m_form;
    QList<TDispatched> m_dispatched;
    bool m_keepList = true;
    int m_replies = 0, m_statuses = 0, m_failures = 0;
    int m_mostWorkers = 0;
    QTimer m_sampler;
};

} // namespace TestSupport
