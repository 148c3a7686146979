/*
 * Builds the main window, connects its controls and timers to their handlers, and turns Qt's
 * window events into calls on the form. The constructor creates the outlets and the live push,
 * then lets BuildWindow make the tabs, timers, tray icon and pages, and calls FormCreate last.
 * From then on control arrives through signals: timer ticks, clicks and tab changes each lead to
 * one handler method. Work that must wait until the current event is over goes through the event
 * queue. Closing and destruction both lead to FormClose, with m_closed as the shared flag that
 * keeps it from running again.
 */
#include "app/mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMetaObject>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "app/formkit.h"
#include "app/icons.h"
#include "app/monform.h"
#include "gui/apiv2/shownpush.h"
#include "engine/mailbox.h"
#include "engine/worker.h"
#include "history/database.h"
#include "outlets/outlets.h"
#include "platform/platform.h"
#include "store/device.h"

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Wattwacht"));
    setWindowIcon(Icons::AppIcon());
    m_outlets = new Live::Outlets(this);
    // The callbacks look up the form's members when they are called, not here: the number box and
    // the timers they use are made by BuildWindow further down.
    LivePush = new SecondApi::ShownPush(
        {.mailbox = ResultMailbox,
         .busyState = BusyState,
         .pollTimer = Timer1,
         .devices = m_secondApi,
         .closed = m_closed,
         .running = GoRun,
         .shownDevice = [this] { return ActiveDevice(); },
         .engineWorking =
             [this] {
                 // Busy covers three stages: a request still running, a finished result waiting
                 // for its dispatch timer, and a socket command waiting for its answer.
                 return (TheHttp && TheHttp->isRunning()) || TimerDataAfhandel->Enabled() || m_commandWaiting;
             },
         .pollIntervalMs = [this] { return int(NumberBox11->Value()); },
         .updatePollTimer = [this] { UpdatePollTimer(); },
         .batteryGroupDue = [this] { return BatteryGroupDue(); },
         .showBatteryGroup = [this](const QByteArray &reply) { ShowBatteryGroup(reply); },
         .handleResult = [this] { ScheduleResult(0); }},
        this);
    setFont(FormKit::UiFont(13));
    resize(624, 447);
    // The settings page's link opens in the desktop's browser.
    SetUrlOpener(&QDesktopServices::openUrl);
    BuildWindow();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window on the part of the screen that panels leave free. With a free area of
        // 1920 by 1040 at the origin and a window still 624 by 447, the centres are (959, 519) and
        // (311, 223), so the window goes to (648, 296).
        move(area.center() - rect().center());
    }
    MonForm = new TMonForm(this);
    WatchSessionEnd();
    // Comes last, when the pages, the timers and the mini display exist.
    FormCreate();
}

TMainForm::~TMainForm()
{
    // A window destroyed without having been closed still gets its FormClose; after a normal
    // close, closeEvent has already run it.
    if (!m_closed)
        FormClose();
    delete MonForm;
    MonForm = nullptr;
    // Left to Qt's parent ownership, this would be deleted in the base class destructor, after the
    // form's own members such as m_devices are gone.
    delete m_outlets; // before the members its receivers and clock read
    m_outlets = nullptr;
}

void TMainForm::BuildWindow()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);
    Power = new QWidget;
    Power->setObjectName(QStringLiteral("Power"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    Instellingen = new QWidget;
    Instellingen->setObjectName(QStringLiteral("Instellingen"));
    // The order of these calls gives each tab its index, which must match the Page enum because
    // OnPageChanged switches on it. The tab widget also becomes the parent of the pages, which
    // were made without one.
    PageControl1->addTab(Power, QStringLiteral("Actueel verbruik"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Switch Status"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Start meterstanden"));
    PageControl1->addTab(Instellingen, QStringLiteral("Instellingen"));

    Timer1 = new TTimer(QStringLiteral("Timer1"), 1000, this);
    IndicatieTimer = new TTimer(QStringLiteral("IndicatieTimer"), 1000, this);
    TimerDataAfhandel = new TTimer(QStringLiteral("TimerDataAfhandel"), 10, this);
    TrackBartimer = new TTimer(QStringLiteral("TrackBartimer"), 300, this);

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Kopieertekst1 = PopupMenu1->addAction(QStringLiteral("Kopieer tekst"));
    Kopieertekst1->setObjectName(QStringLiteral("Kopieertekst1"));
    KopieerWaarde1 = PopupMenu1->addAction(QStringLiteral("Kopieer Waarde"));
    KopieerWaarde1->setObjectName(QStringLiteral("KopieerWaarde1"));

    BuildPowerPage();
    BuildSocketPage();
    BuildStartReadingsPage();
    BuildSettingsPage();
    BuildHistoryPage();
    BuildOverviewPage();
    SetUpKeyAccess();
    StartMetrics();
    // Stays last: the connections need the controls to exist, and signals sent while building,
    // such as currentChanged for the first tab added, then reach no handler.
    ConnectEvents();
}

void TMainForm::ConnectEvents()
{
    connect(PageControl1, &QTabWidget::currentChanged, this, &TMainForm::OnPageChanged);
    // Timer1Handler is read at every tick, so setting that member redirects polling without
    // reconnecting the timer.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (Timer1Handler == PollHandler::State)
            TimerState();
        else
            Timer1Timer();
    });
    connect(IndicatieTimer, &QTimer::timeout, this, &TMainForm::IndicatieTimerTimer);
    connect(TimerDataAfhandel, &QTimer::timeout, this, &TMainForm::TimerDataAfhandelTimer);
    connect(TrackBartimer, &QTimer::timeout, this, &TMainForm::TrackBartimerTimer);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            TrayIcon1Click();
    });

    // Socket page.
    for (TToggleSwitch *s : {ToggleSwitch1, ToggleSwitch2})
        connect(s, &QAbstractButton::clicked, this, [this, s] { ToggleSwitch1Click(s); });
    connect(TrackBar1, &QSlider::sliderMoved, this, &TMainForm::TrackBar1Change);
    // Qt sends actionTriggered before the slider takes its new value: on a page step from 40 to
    // 50, value() is still 40 here. The queued call runs after the change. Dragging is left out
    // because sliderMoved already reports it.
    connect(TrackBar1, &QSlider::actionTriggered, this, [this](int action) {
        // Keyboard and page clicks move the slider as well as dragging does.
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, &TMainForm::TrackBar1Change, Qt::QueuedConnection);
    });

    // Start readings page.
    for (TNumberBox *b : {NumberBox1, NumberBox2, NumberBox3, NumberBox4, NumberBox5, NumberBox6,
                          NumberBox7, NumberBox8, NumberBox9, NumberBox10}) {
        connect(b, &TNumberBox::ChangeValue, this, &TMainForm::NumberBox1ChangeValue);
        // The lambda captures the box by value, so each connection hands its own box to the shared
        // handler.
        connect(b, &TNumberBox::Exit, this, [this, b] { NumberBox1Exit(b); });
    }
    connect(Button7, &QPushButton::clicked, this, &TMainForm::Button7Click);
    for (TSpeedButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        connect(b, &QToolButton::clicked, this, [this, b] { SpeedButton1Click(b); });
    for (TLabel *l : {Label32, Label33, Label34})
        connect(l, &TLabel::clicked, this, [this, l] { Label32Click(l); });

    // Settings page.
    connect(MaskEdit1, &QLineEdit::textChanged, this, &TMainForm::MaskEdit1Change);
    connect(Button4, &QPushButton::clicked, this, &TMainForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TMainForm::Button5Click);
    connect(ButtonLinks, &QPushButton::clicked, this, &TMainForm::OpenLinksDialog);
    ConnectMemo1DblClick();
    // activated also comes when the current entry is chosen again, so picking the same device runs
    // the handler once more.
    connect(ComboBox1, &QComboBox::activated, this, [this] {
        if (!m_inSelectQuietly)
            ComboBox1Click();
    });
    connect(SpeedButton4, &QToolButton::clicked, this, &TMainForm::SpeedButton4Click);
    connect(NumberBox11, &TNumberBox::Exit, this, &TMainForm::NumberBox11Exit);
    // itemChanged is sent for changes made by code as well as by the user; the flag keeps those
    // made during a quiet selection from counting as clicks.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this] {
        if (!m_inSelectQuietly)
            CheckListBox1ClickCheck();
    });
    connect(ComboBox2, &QComboBox::activated, this, &TMainForm::ComboBox2Change);
    // clicked does not follow from setChecked, so showing the state in code leaves the autostart
    // entry alone. TrackBar2 below uses valueChanged, which setValue does trigger.
    connect(CheckBoxAutostart, &QCheckBox::clicked, this, &TMainForm::CheckBoxAutostartClick);
    connect(TrackBar2, &QSlider::valueChanged, this, &TMainForm::TrackBar2Change);
    connect(LinkLabel1, &QLabel::linkActivated, this, &TMainForm::LinkLabel1LinkClick);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TMainForm::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(Button6, &QPushButton::clicked, this, &TMainForm::Button6Click);
    connect(Button8, &QPushButton::clicked, this, &TMainForm::Button8Click);

    // The copy menu on the value labels of the live page.
    for (TLabel *l : ValueLabels) {
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        // One menu serves all these labels. popup returns at once, so the label is noted first for
        // the copy actions that come later.
        connect(l, &QWidget::customContextMenuRequested, this, [this, l](const QPoint &pos) {
            PopupLabel = l;
            PopupMenu1->popup(l->mapToGlobal(pos));
        });
    }
    connect(Kopieertekst1, &QAction::triggered, this, &TMainForm::Kopieertekst1Click);
    connect(KopieerWaarde1, &QAction::triggered, this, &TMainForm::KopieerWaarde1Click);
}

void TMainForm::OnPageChanged(int index)
{
    switch (index) {
    case LivePage:
        PowerShow();
        break;
    case SocketPage:
        TabSheet1Show();
        break;
    case StartReadingsPage:
        TabSheet2Show();
        break;
    case SettingsPage:
        InstellingenShow();
        break;
    case HistoryPage:
        HistoryShow();
        break;
    case OverviewPage:
        OverviewShow();
        break;
    // The index is -1 when the tab widget has no current page.
    default:
        break;
    }
}

void TMainForm::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    // Runs at every repaint, so anything meant to happen once needs its own guard in FormPaint.
    FormPaint();
}

void TMainForm::closeEvent(QCloseEvent *e)
{
    if (!m_closed)
        FormClose();
    e->accept();
    // The mini display is a window of its own; left visible, it would keep the program from
    // quitting when the main window closes.
    if (MonForm)
        MonForm->hide();
    TrayIcon1->hide();
}

void TMainForm::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        const auto *sc = static_cast<QWindowStateChangeEvent *>(e);
        // Only the step into the minimised state counts, not other state changes while minimised.
        // The call is queued so that Qt finishes this change before the handler runs.
        if (isMinimized() && !(sc->oldState() & Qt::WindowMinimized))
            QMetaObject::invokeMethod(this, &TMainForm::ApplicationEventOnMinimize,
                                      Qt::QueuedConnection);
    }
}

bool TMainForm::IsMinimised() const
{
    return isMinimized();
}

void TMainForm::PostWMUser(quint32 wParam, UserMessage kind)
{
    // Returns before WMUser runs. The lambda carries copies of both values, and Qt drops the call
    // if the window is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, wParam, kind] { WMUser(wParam, kind); }, Qt::QueuedConnection);
}
