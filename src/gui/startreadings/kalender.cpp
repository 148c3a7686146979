#include "gui/startreadings/kalender.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTextCharFormat>

#include "app/formkit.h"
#include "app/mainform.h"
#include "startreadings/startslots.h"
#include "store/device.h"

TKalender::TKalender(TMainForm *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("Kalender"));
    setFixedSize(ClientWidth, ClientHeight);

    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setGeometry(0, 0, ClientWidth, 205);
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    MonthCalendar1->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    MonthCalendar1->setGridVisible(false);
    // Eight columns (week number and seven days) in 233 pixels: a slightly
    // smaller face and tight cells keep every day in view.
    MonthCalendar1->setFont(FormKit::UiFont(10));
    if (auto *view = MonthCalendar1->findChild<QTableView *>()) {
        view->horizontalHeader()->setMinimumSectionSize(8);
        view->verticalHeader()->setMinimumSectionSize(8);
    }
    // Weekends in the window text colour: the dialog is small and the red of
    // the default look reads as a warning.
    QTextCharFormat weekend;
    weekend.setForeground(palette().color(QPalette::WindowText));
    MonthCalendar1->setWeekdayTextFormat(Qt::Saturday, weekend);
    MonthCalendar1->setWeekdayTextFormat(Qt::Sunday, weekend);

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 207, 80, 20);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Annuleren"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(90, 207, 80, 20);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(MonthCalendar1, &QCalendarWidget::clicked, this, &TKalender::MonthCalendar1Click);

    Timer1 = new TTimer(QStringLiteral("Timer1"), 200, this);
    connect(Timer1, &QTimer::timeout, this, &TKalender::Timer1Timer);
    Timer1->start();
    qApp->installEventFilter(this);
}

TKalender::~TKalender()
{
    qApp->removeEventFilter(this);
}

void TKalender::Open(int Tnr, quint32 CompIndex, const QString &Nm)
{
    setWindowTitle(Nm);
    TAdevice *device = m_owner ? m_owner->ActiveDevice() : nullptr;
    const bool validSlot = Tnr >= 0 && Tnr < TAdevice::SlotCount;
    const double slot = device && validSlot ? device->Offset[size_t(Tnr)] : 0;
    MonthCalendar1->setSelectedDate(slot > 0 ? SlotToDateTime(slot).date() : QDate::currentDate());

    const int result = exec();
    Timer1->SetEnabled(false);

    // From here on the dialog may be released by the owner's handling of the
    // report: only locals are used.
    const QPointer<TMainForm> owner = m_owner;
    quint32 report = 0;
    if (result == QDialog::Accepted) {
        // The device may have gone while the dialog was open.
        device = owner ? owner->ActiveDevice() : nullptr;
        if (device && validSlot)
            device->Offset[size_t(Tnr)] = DaySlot(MonthCalendar1->selectedDate(), QTime::currentTime());
        report = CompIndex;
    }
    if (owner)
        owner->WMUser(report, UserMessage::DateDialogClosed);
}

void TKalender::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TKalender::FormShow()
{
    const int top = MonthCalendar1->height() + 1;
    Button1->move(Button1->x(), top);
    Button2->move(Button2->x(), top);
    const int left = CentredButtonsLeft(width());
    if (left >= 0) {
        Button1->move(left, top);
        Button2->move(left + Button1->width() + 2, top);
    }
    // Centred on the owner's window.
    if (const QWidget *o = m_owner ? m_owner->window() : nullptr)
        move(o->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    // Where the mouse already is counts from the start.
    ApplicationEvents1Message(QCursor::pos());
}

bool TKalender::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter:
        // Where the mouse was when the event was made.
        ApplicationEvents1Message(static_cast<QSinglePointEvent *>(e)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
        ApplicationEvents1Message(QCursor::pos());
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, e);
}

void TKalender::ApplicationEvents1Message(const QPoint &globalCursor)
{
    if (!isVisible())
        return;
    // QRect::contains leaves out the pixel column and row just past the
    // window, as the screen rectangle of a window does.
    if (frameGeometry().contains(globalCursor))
        Timer1->SetEnabled(false);
    else
        Timer1->SetEnabled(true); // a running countdown is not restarted
}

void TKalender::Timer1Timer()
{
    Timer1->SetEnabled(false);
    if (Timer1->interval() >= 500) {
        reject();
        return;
    }
    Timer1->SetInterval(700);
    const QWidget *cal = MonthCalendar1;
    QCursor::setPos(mapToGlobal(QPoint(cal->width() / 2, cal->height() / 2)));
}

void TKalender::MonthCalendar1Click()
{
    MonthCalendar1->setFocus();
}
