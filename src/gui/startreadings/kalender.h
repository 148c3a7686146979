// The small calendar dialog that edits the date of a start-readings group.
// It closes as cancelled when the mouse stays away from it: 200 ms after it
// appears the cursor is put on the calendar, and from then on 700 ms outside
// the dialog end it.
#pragma once

#include <QCalendarWidget>
#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include "app/controls.h"

class TMainForm;

class TKalender : public QDialog
{
    Q_OBJECT
public:
    explicit TKalender(TMainForm *owner);
    ~TKalender() override;

    // Shows the dialog modally for date slot Tnr of the active device with
    // the caption Nm. OK: the slot becomes the chosen day at the current time
    // of day and the owner is told CompIndex; otherwise it is told 0. The
    // owner is told synchronously (WMUser with DateDialogClosed) and frees the
    // dialog; nothing of the dialog is used after that report.
    void Open(int Tnr, quint32 CompIndex, const QString &Nm);

    QCalendarWidget *MonthCalendar1 = nullptr;
    QPushButton *Button1 = nullptr; // "Ok"
    QPushButton *Button2 = nullptr; // "Annuleren"
    TTimer *Timer1 = nullptr;

    // Client size as designed.
    static constexpr int ClientWidth = 233;
    static constexpr int ClientHeight = 234;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void FormShow();
    void Timer1Timer();
    // Runs for the application's mouse traffic while the dialog exists: the
    // countdown runs only while the cursor is outside the dialog.
    void ApplicationEvents1Message(const QPoint &globalCursor);
    void MonthCalendar1Click();

    QPointer<TMainForm> m_owner;
};
