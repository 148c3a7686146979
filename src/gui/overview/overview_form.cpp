// The page "Overzicht" and the household behind it: the outlets' one
// Household::Monitor, fed with every reading of every device, the tiles
// and the balance drawn from it, today's figures and the month's peak read
// from the history, the names, roles and alert
// switches kept in the household file, and the alerts handed to the
// desktop through the tray icon.
#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

#include "app/mainform.h"
#include "app/messages.h"
#include "app/monform.h"
#include "gui/history/historyview_ui.h"
#include "gui/history/householdday_ui.h"
#include "gui/overview/namedialog.h"
#include "gui/overview/overview_ui.h"
#include "history/database.h"
#include "history/queries.h"
#include "history/replysample.h"
#include "household/eventtext.h"
#include "household/monitor.h"
#include "household/publisher.h"
#include "household/tiles.h"
#include "live/devicesessions.h"
#include "outlets/outlets.h"
#include "store/device.h"
#include "display/layoutrules.h"

namespace {

// The household's turn: the events, the silent devices, the page.
constexpr int HouseholdTickMs = 1000;
// Today's figures and the month's peak are read from the history this often.
constexpr qint64 HouseholdReadMs = 30 * 1000;
// A history not there yet is looked for again this much later.
constexpr qint64 HistoryRetryMs = 5 * 1000;
// The tray icon shown for a notice alone goes again after this long.
constexpr int NoticeIconMs = 10 * 1000;

} // namespace

void TMainForm::BuildOverviewPage()
{
    Overzicht = new QWidget;
    Overzicht->setObjectName(QStringLiteral("Overzicht"));
    Overview = new HouseholdOverview(Overzicht);
    auto *layout = new QVBoxLayout(Overzicht);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Overview);
    PageControl1->addTab(Overzicht, QStringLiteral("Overzicht"));

    const Household::ReadResult file = Household::ReadHouseholdFile(Household::HouseholdFilePath(false));
    if (file.status == Household::FileStatus::Damaged)
        qWarning("Het huishoudbestand %s is beschadigd: de standaardinstellingen gelden",
                 qPrintable(Household::HouseholdFilePath(false)));
    m_outlets->HouseholdMonitor().SetSettings(file.settings);
    Overview->SetAlertSwitches(file.settings.alerts);

    HouseholdClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_outlets->SetHouseholdClock([this] { return HouseholdClock(); });
    TrayNotice = [this](const QString &title, const QString &body) { ShowTrayNotice(title, body); };
    HouseholdTimer = new QTimer(this);
    HouseholdTimer->setObjectName(QStringLiteral("HouseholdTimer"));
    HouseholdTimer->setInterval(HouseholdTickMs);
    connect(HouseholdTimer, &QTimer::timeout, this, &TMainForm::HouseholdTick);
    HouseholdTimer->start();

    connect(Overview, &HouseholdOverview::TileClicked, this, &TMainForm::SelectDeviceFromTile);
    connect(Overview, &HouseholdOverview::EditRequested, this, &TMainForm::EditDeviceEntry);
    connect(Overview, &HouseholdOverview::AlertSwitchesChanged, this, [this] {
        Household::HouseholdSettings settings = m_outlets->HouseholdMonitor().Settings();
        settings.alerts = Overview->AlertSwitches(settings.alerts);
        SaveHousehold(settings);
    });
}

void TMainForm::OverviewShow()
{
    if (m_closed)
        return;
    // The sessions read every device, the shown one too.
    StopPolling();
    HouseholdTick();
}

Household::Monitor *TMainForm::HouseholdMonitor() const
{
    return &m_outlets->HouseholdMonitor();
}

QString TMainForm::HouseholdKey(int index) const
{
    const TAdevice *d = DeviceAt(index);
    return d ? Household::SerialKey(History::DeviceKey(d->MAC, d->IP)) : QString();
}

void TMainForm::SyncHouseholdDevices(qint64 nowMs)
{
    std::vector<TAdevice> devices;
    for (int i = 0; i < DeviceCount(); ++i)
        devices.push_back(*DeviceAt(i));
    if (m_outlets->SyncHouseholdDevices(devices, nowMs))
        m_householdReadMs = 0; // today's figures of the new list
}

bool TMainForm::HouseholdWatched() const
{
    // Without the sessions (or with a recorder reading every device) the
    // window hears from the shown device alone: silence says nothing then.
    return LiveSessions() && LiveSessions()->IsRunning() && !m_outlets->RecorderRuns();
}

void TMainForm::HouseholdTick()
{
    Household::Monitor &household = m_outlets->HouseholdMonitor();
    if (m_closed)
        return;
    const qint64 now = HouseholdClock();
    m_outlets->SetInterval(CheckedPollInterval(NumberBox11->Value()));
    SyncHouseholdDevices(now);
    if (m_householdReadMs == 0 || now - m_householdReadMs >= HouseholdReadMs
        || now < m_householdReadMs)
        ReadHouseholdHistory(now);
    const std::vector<Household::Event> events = household.TakeEvents(now);
    if (HouseholdWatched() && !events.empty()) {
        QHash<QString, QString> names;
        for (int i = 0; i < DeviceCount(); ++i)
            names.insert(HouseholdKey(i),
                         Household::DeviceName(household.Settings(), HouseholdKey(i),
                                               DeviceAt(i)->PName));
        for (const Household::Event &e : events) {
            const Household::EventText text = Household::TextOf(e, names);
            TrayNotice(text.title, text.body);
        }
    }
    if (PageControl1->currentIndex() == OverviewPage)
        ShowOverview(now);
}

bool TMainForm::OpenHouseholdHistory()
{
    if (m_householdHistory && m_householdHistory->Db().isOpen())
        return true;
    m_householdHistory = std::make_unique<History::Connection>(QStringLiteral("ww-household"));
    if (History::OpenForReading(*m_householdHistory, HistoryFileName()))
        return true;
    m_householdHistory.reset(); // none yet: looked for again next time
    return false;
}

void TMainForm::ShowHouseholdDay()
{
    Household::Monitor &household = m_outlets->HouseholdMonitor();
    if (m_closed || !HouseholdDay)
        return;
    SyncHouseholdDevices(HouseholdClock());
    HouseholdDay->setVisible(!household.GridMeter().isEmpty());
    if (!HouseholdDay->isVisibleTo(Geschiedenis) || !HouseholdDay->IsOpen())
        return;
    const QDate day = HistoryView->Anchor().isValid() ? HistoryView->Anchor() : QDate::currentDate();
    std::vector<Household::HourBalance> hours;
    if (OpenHouseholdHistory())
        hours = Household::HourlyBalanceOf(m_householdHistory->Db(), household.Devices(), day);
    HouseholdDay->SetHours(hours, day);
}

void TMainForm::ReadHouseholdHistory(qint64 nowMs)
{
    Household::Monitor &household = m_outlets->HouseholdMonitor();
    m_householdReadMs = nowMs;
    if (!OpenHouseholdHistory()) {
        // The recorder makes it with its first batch: looked for again soon.
        m_householdReadMs = nowMs - HouseholdReadMs + HistoryRetryMs;
        return;
    }
    const QSqlDatabase db = m_householdHistory->Db();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    const auto [from, to] = Household::DaySpanMs(today);
    const std::vector<Household::HouseholdDevice> devices = household.Devices();
    m_todayEnergy.clear();
    std::vector<Household::DeviceEnergy> energy;
    for (const Household::HouseholdDevice &d : devices) {
        energy.push_back(Household::EnergyOf(db, d, from, to));
        m_todayEnergy.insert(d.serial, energy.back());
    }
    household.SetToday(Household::DayBalanceFrom(energy));
    const QString grid = household.GridMeter();
    if (grid.isEmpty())
        return;
    household.SetMonthPeak(Household::MonthPeak(db, grid, nowMs));
    // The running quarter's readings so far, once, before the live ones.
    if (!m_quarterSeeded && !household.StateOf(grid, nowMs, 0).latest) {
        const qint64 quarter = nowMs - nowMs % Household::QuarterMs;
        const qint64 id = History::DeviceId(db, grid);
        if (id != 0)
            household.SeedQuarter(
                History::Samples(db, id, quarter - Household::MaxBoundaryGapMs, nowMs));
    }
    m_quarterSeeded = true;
}

void TMainForm::ShowOverview(qint64 nowMs)
{
    Household::Monitor &household = m_outlets->HouseholdMonitor();
    const Household::HouseholdSettings &settings = household.Settings();
    const qint64 stale = Household::StaleAfterMs(CheckedPollInterval(NumberBox11->Value()));
    std::vector<Household::TileTexts> tiles;
    for (int i = 0; i < DeviceCount(); ++i) {
        const TAdevice *d = DeviceAt(i);
        const QString key = HouseholdKey(i);
        const Household::Monitor::DeviceState state = household.StateOf(key, nowMs, stale);
        Household::TileInput input;
        input.serial = key;
        input.productType = d->PType;
        input.productName = d->PName;
        input.role = Household::EffectiveRole(d->PType, settings.Entry(key).role);
        input.latest = state.latest;
        input.today = m_todayEnergy.value(key);
        input.answering = state.answering || !HouseholdWatched();
        input.lastAnswerMs = state.lastAnswerMs;
        Household::TileTexts texts = Household::TileTextsOf(input, settings, nowMs);
        if (m_outlets->RecorderRuns())
            texts.state = QStringLiteral("gelezen door de recorder");
        tiles.push_back(texts);
    }
    Overview->SetTiles(tiles);
    Overview->SetBalance(household.FiguresAt(nowMs, stale),
                         !household.GridMeter().isEmpty());
}

void TMainForm::SelectDeviceFromTile(int index)
{
    if (m_closed || index < 0 || index >= DeviceCount())
        return;
    // As a choice in the device list, then its live page (which connects).
    ComboBox1->setCurrentIndex(index);
    UpdateLiveShown();
    PageControl1->setCurrentIndex(LivePage);
}

void TMainForm::EditDeviceEntry(int index)
{
    Household::Monitor &household = m_outlets->HouseholdMonitor();
    if (m_closed || index < 0 || index >= DeviceCount())
        return;
    const TAdevice *device = DeviceAt(index);
    const QString key = HouseholdKey(index);
    DeviceNameDialog dialog(device->PName, device->PType, household.Settings().Entry(key), this);
    if (dialog.exec() != QDialog::Accepted || m_closed)
        return;
    // The list may have changed while the dialog was up.
    if (index >= DeviceCount() || HouseholdKey(index) != key)
        return;
    Household::HouseholdSettings settings = household.Settings();
    const Household::DeviceEntry entry = dialog.Entry();
    if (entry == Household::DeviceEntry{})
        settings.devices.remove(key);
    else
        settings.devices.insert(key, entry);
    if (SaveHousehold(settings)) {
        m_householdReadMs = 0; // a new role changes today's balance
        HouseholdTick();
    }
}

bool TMainForm::SaveHousehold(const Household::HouseholdSettings &settings)
{
    Household::Monitor &household = m_outlets->HouseholdMonitor();
    QString error;
    if (!Household::SaveHouseholdFile(Household::HouseholdFilePath(true), settings, &error)) {
        Messages::ErrorReport(this, QStringLiteral("De namen en meldingen zijn niet bewaard: ") + error);
        Overview->SetAlertSwitches(household.Settings().alerts);
        return false;
    }
    household.SetSettings(settings);
    return true;
}

void TMainForm::ShowTrayNotice(const QString &title, const QString &body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The icon shows while the window is minimised; for a notice it shows
    // a moment also when it is not.
    if (!TrayIcon1->isVisible()) {
        TrayIcon1->show();
        QTimer::singleShot(NoticeIconMs, this, [this] {
            if (!m_closed && !isMinimized() && !(MonForm && MonForm->isVisible()))
                TrayIcon1->hide();
        });
    }
    TrayIcon1->showMessage(title, body, QSystemTrayIcon::Information, NotifyTimeoutMs);
}
