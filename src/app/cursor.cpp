/*
 * A flag lets only the first of repeated wait requests push an override cursor, so one restore
 * suffices.
 */
#include "app/cursor.h"

#include <QApplication>
#include <QCursor>

namespace {
bool g_waiting = false;
}

void ShowWaitCursor()
{
    if (g_waiting)
        return;
    g_waiting = true;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ShowNormalCursor()
{
    if (!g_waiting)
        return;
    g_waiting = false;
    QApplication::restoreOverrideCursor();
}
