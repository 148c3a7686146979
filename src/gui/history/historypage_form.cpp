// The page "Geschiedenis" of the main window, its chart window, and the
// recording of every data reply the window shows.
#include <QDateEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/mainform.h"
#include "display/layoutrules.h"
#include "engine/mailbox.h"
#include "gui/history/chartwindow_ui.h"
#include "history/database.h"
#include "gui/history/historyview_ui.h"
#include "gui/history/householdday_ui.h"
#include "history/recorder.h"
#include "history/replysample.h"
#include "live/devicesessions.h"
#include "live/reading.h"
#include "outlets/outlets.h"
#include "replies/flatten.h"
#include "store/datafolder.h"
#include "store/device.h"

namespace {

// WATTWACHT_HISTORY=off runs the program without recording (to compare).
bool RecordingWanted()
{
    return qEnvironmentVariable("WATTWACHT_HISTORY") != QLatin1String("off");
}

History::Prices PricesOf(const TAdevice &d)
{
    // The device's slots of prices: export and import per tariff, gas.
    History::Prices p;
    p.exportT1 = d.Offset[2];
    p.importT1 = d.Offset[3];
    p.exportT2 = d.Offset[7];
    p.importT2 = d.Offset[8];
    p.gas = d.Offset[11];
    return p;
}

} // namespace

void TMainForm::BuildHistoryPage()
{
    Geschiedenis = new QWidget;
    Geschiedenis->setObjectName(QStringLiteral("Geschiedenis"));
    HistoryView = new History::THistoryView(Geschiedenis);
    auto *layout = new QVBoxLayout(Geschiedenis);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HistoryView);
    // The household's day under it, with a P1 meter in the list.
    HouseholdDay = new HouseholdDayChart(Geschiedenis);
    HouseholdDay->hide();
    layout->addWidget(HouseholdDay);
    PageControl1->addTab(Geschiedenis, QStringLiteral("Geschiedenis"));
    connect(HouseholdDay, &HouseholdDayChart::Opened, this, &TMainForm::ShowHouseholdDay);
    connect(HouseholdDay->ToggleButton, &QToolButton::toggled, this, &TMainForm::GrowForHouseholdDay);
    connect(HistoryView->DateEdit, &QDateEdit::dateChanged, this, &TMainForm::ShowHouseholdDay);
    connect(HistoryView, &History::THistoryView::EnlargeRequested, this,
            &TMainForm::OpenChartWindow);
    connect(HistoryView, &History::THistoryView::ExportFailed, this,
            [this](const QString &error) {
                Notify(QStringLiteral("Exporteren is mislukt: ") + error, 0);
            });
    // Every reading is recorded, in the data folder made at need.
    m_outlets->SetHistoryPath(std::function<QString()>(
        [this] { return RecordingWanted() ? HistoryFileName() : QString(); }));
    connect(m_outlets, &Live::Outlets::HistoryProblem, this,
            [this](const QString &text) { Notify(text, 0); });
}

QString TMainForm::HistoryFileName() const
{
    return DataFolder(true) + QLatin1String(History::FileName);
}

void TMainForm::UpdateHistoryDevices()
{
    QList<History::ViewDevice> list;
    for (int i = 0; i < DeviceCount(); ++i) {
        const TAdevice *d = DeviceAt(i);
        list.append({History::DeviceKey(d->MAC, d->IP), d->PName + QStringLiteral(" (") + d->IP
                                                            + QLatin1Char(')'),
                     PricesOf(*d)});
    }
    for (History::THistoryView *view :
         {HistoryView, ChartWindow ? ChartWindow->View : nullptr}) {
        if (!view)
            continue;
        view->SetDatabasePath(HistoryFileName());
        view->SetDevices(list);
        if (const TAdevice *active = ActiveDevice(); active && view == HistoryView)
            view->SetDevice(History::DeviceKey(active->MAC, active->IP));
    }
}

void TMainForm::HistoryShow()
{
    if (m_closed)
        return;
    // The live readings go on while the page is shown.
    if (!FirstRun && !Timer1->Enabled() && ActiveKind() >= 0) {
        Timer1Handler = PollHandler::Data;
        UpdatePollTimer();
    }
    UpdateHistoryDevices();
    ShowHouseholdDay();
}

void TMainForm::GrowForHouseholdDay(bool open)
{
    // The window grows by the day chart's height while it is open, so that
    // the history's own chart keeps its room; a maximised window stays.
    if (open) {
        if (isMaximized() || isFullScreen())
            return;
        int room = HouseholdDayChart::ChartHeight;
        if (const QScreen *s = screen())
            room = std::min(room, s->availableGeometry().height() - frameGeometry().height());
        m_householdDayGrowth = std::max(room, 0);
        resize(width(), height() + m_householdDayGrowth);
    } else if (m_householdDayGrowth > 0) {
        if (!isMaximized() && !isFullScreen())
            resize(width(), std::max(height() - m_householdDayGrowth, 0));
        m_householdDayGrowth = 0;
    }
}

void TMainForm::OpenChartWindow()
{
    if (!ChartWindow) {
        ChartWindow = new History::TChartWindow(this);
        UpdateHistoryDevices();
    }
    ChartWindow->Follow(*HistoryView);
    ChartWindow->show();
    ChartWindow->raise();
    ChartWindow->activateWindow();
}

void TMainForm::RecordReply(const TAdevice &device)
{
    // A recorder on this data folder records and publishes each reading once;
    // another device at this device's address is recorded nowhere.
    if (m_closed || m_outlets->RecorderRuns() || !AnswersAsItself(device))
        return;
    // Who answers is asked again after a failed request, for a reply of
    // another make, and on a steady rhythm: until then nothing is recorded.
    // The reply's lines, taken once for every member looked up.
    const QStringList lines = ResultMailbox->Lines();
    if (LiveSessions() && !LiveSessions()->TakeShownReply(lines))
        return;
    const auto lookup = [&lines](const QString &key) { return ::FieldValue(lines, key); };
    Live::Reading reading
        = Live::ReadingFromReply(lookup, device.MAC, device.IP, device.PType, device.PName,
                                 QDateTime::currentMSecsSinceEpoch());
    reading.firmware = DeviceFirmware.value(reading.sample.device);
    if (reading.sample.dropped != 0 && !m_droppedLogged.contains(reading.sample.device)) {
        m_droppedLogged.append(reading.sample.device);
        qWarning("Apparaat %s meldt onmogelijke waarden; die worden niet opgeslagen: %s",
                 qPrintable(reading.sample.device),
                 qPrintable(History::DroppedMembers(reading.sample.dropped).join(QStringLiteral(", "))));
    }
    m_outlets->Put(reading, CheckedPollInterval(NumberBox11->Value()));
}

History::Recorder *TMainForm::HistoryRecorder() const
{
    return m_outlets->Recorder();
}

void TMainForm::LeaveRecordingTo(bool recorderRuns)
{
    m_outlets->LeaveRecordingTo(recorderRuns);
    LiveListChanged();
    if (recorderRuns)
        qWarning("Er draait een recorder (wattwacht --headless) op deze gegevensmap: "
                 "dit venster toont de metingen maar neemt ze niet op en geeft ze niet door");
}

void TMainForm::NoteAnsweringDevice(const TAdevice &device, const QString &serial)
{
    // The shown device's session trusts the engine's answer for its while.
    if (LiveSessions() && ActiveDevice() == &device)
        LiveSessions()->TakeShownIdentity({serial.trimmed(), device.PType.toUpper(),
                                   DeviceFirmware.value(serial.trimmed().toLower())});
    m_answering.insert(device.IP, serial.trimmed());
    if (AnswersAsItself(device)) {
        m_strangerLogged.removeAll(device.IP);
        return;
    }
    if (m_strangerLogged.contains(device.IP))
        return;
    m_strangerLogged.append(device.IP);
    qWarning("Op %s antwoordt een ander apparaat (serienummer %s) dan %s (%s): "
             "het wordt niet opgenomen",
             qPrintable(device.IP), qPrintable(serial), qPrintable(device.PName),
             qPrintable(device.MAC));
}

bool TMainForm::AnswersAsItself(const TAdevice &device) const
{
    // Only a serial told and different counts: without one nothing is known.
    const QString serial = m_answering.value(device.IP);
    return serial.isEmpty() || device.MAC.trimmed().isEmpty()
           || serial.compare(device.MAC.trimmed(), Qt::CaseInsensitive) == 0;
}

void TMainForm::StopRecording()
{
    m_outlets->CloseHistory();
}
