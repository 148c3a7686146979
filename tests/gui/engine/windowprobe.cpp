/*
 * Watches a window's engine from outside while a test runs. An event filter on the result timer
 * records each result before the form handles it, and a 1 ms sampler keeps the highest worker
 * count seen. Tests make a request, wait for the record to grow, then let SettleIdle confirm that
 * nothing follows.
 */
#include "windowprobe.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include "app/mainform.h"
#include "engine/mailbox.h"
#include "engine/worker.h"

namespace TestSupport {

TWindowProbe::TWindowProbe(TMainForm &form)
    : m_form(form)
{
    // The result timer's timeout comes from its timer event: seen here first,
    // the mailbox still holds what the worker left.
    m_form.TimerDataAfhandel->installEventFilter(this);
    m_sampler.setInterval(1);
    connect(&m_sampler, &QTimer::timeout, this,
            [this] { m_mostWorkers = qMax(m_mostWorkers, TTheNet::LiveWorkers()); });
    m_sampler.start();
}

TWindowProbe::~TWindowProbe()
{
    m_form.TimerDataAfhandel->removeEventFilter(this);
}

bool TWindowProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form.TimerDataAfhandel && event->type() == QEvent::Timer && m_form.ResultMailbox
        && m_form.TimerDataAfhandel->isActive()) {
        // Any tag other than 50 or 51 counts as a reply; the counters run even when the list is
        // off.
        const int tag = m_form.ResultMailbox->Tag();
        (tag == 50 ? m_statuses : tag == 51 ? m_failures : m_replies) += 1;
        if (m_keepList) // the texts of replies are left out
            m_dispatched.append({tag, tag == 50 || tag == 51 ? m_form.ResultMailbox->Text() : QString(),
                                 quint32(m_form.TimerDataAfhandel->Tag)});
    }
    // The base class returns false, so the timer still gets its event and fires.
    return QObject::eventFilter(watched, event);
}

bool TWindowProbe::Idle() const
{
    // With no worker left, a result may still await dispatch, hence the timer check.
    return m_form.BusyState && m_form.BusyState->Value() == 0 && TTheNet::LiveWorkers() == 0
           && !m_form.TimerDataAfhandel->Enabled() && !QApplication::activeModalWidget();
}

// Idle must hold at every 5 ms look for stableMs; one busy look restarts the count, so timeoutMs
// has to exceed stableMs.
bool TWindowProbe::SettleIdle(int stableMs, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QElapsedTimer idleFor;
    while (!deadline.hasExpired()) {
        if (!Idle())
            idleFor.invalidate();
        else if (!idleFor.isValid())
            idleFor.start();
        else if (idleFor.elapsed() >= stableMs)
            return true;
        QTest::qWait(5);
    }
    return false;
}

} // namespace TestSupport
