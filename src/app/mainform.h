// The main window: four pages, the timers that drive polling and result
// dispatch, and the flags that steer re-entrancy and persistence.
//
// The methods are grouped by the folder that defines them; each folder keeps
// its plain logic in functions of its own and this class only wires them to
// the controls.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "apiv2/batterygroup.h"
#include "app/controls.h"
#include "gui/display/batterypanels.h"
#include "engine/requests.h"
#include "household/daybalance.h"

class TAdevice;
class TDeviceFinder;
struct TFoundDevice;
class TMonForm;
class TKalender;
class TTheNet;
struct TEngineLinks;
struct THttpResult;
class TThreadStringList;
class TThreadInteger;
namespace SecondApi {
class TDeviceLinks;
class ShownPush;
}
class TLinksDialog;
class HouseholdDayChart;
class HouseholdOverview;
class QTimer;
namespace History {
class Connection;
class Recorder;
class THistoryView;
class TChartWindow;
struct Sample;
} // namespace History
class TLinksDialog;
namespace Metrics {
class Endpoint;
class TMetricsGroup;
struct Settings;
} // namespace Metrics
namespace Live {
class DeviceSessions;
class Outlets;
struct Reading;
} // namespace Live
namespace Mqtt {
class Publisher;
struct Settings;
} // namespace Mqtt
namespace Secrets {
class Keyring;
class SecretSource;
} // namespace Secrets
namespace Household {
class Monitor;
class Publisher;
} // namespace Household

// The poll timer's Tag: the poll state. Besides the two marks it counts the
// data replies, and the WiFi line and the gas group are refreshed once the
// count is above RefreshAbove (both marks are too).
namespace PollState {
constexpr int CountStart = 0;
constexpr int RefreshAbove = 4;
constexpr int Stopped = 10;    // polling stopped, or re-armed slowly after a failure
constexpr int Connecting = 30; // a connection to the device is being made
} // namespace PollState

// What a WMUser message asks for.
enum class UserMessage : qint32 {
    DateDialogClosed = 0, // WParam: the date label's index, 0 when cancelled
    StartPolling = 1,
    OfferRelocation = 2, // WParam: the failed request's flags
};

// Waits that long while the UI keeps processing events (timers, clicks,
// results handed over by workers). 0 ms returns at once.
void Pause(quint32 milliseconds);

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // ---- app/ : life cycle, poll timer, tray and mini display -------------
    void FormCreate();
    void FormPaint();
    void Init();
    void FormClose();
    void PowerShow();
    void Timer1Timer();
    void UpdatePollTimer();
    void StopPolling();
    // WM_USER: posted work or the date dialog's report.
    void WMUser(quint32 wParam, UserMessage kind);
    void PostWMUser(quint32 wParam, UserMessage kind);
    void ApplicationEventOnMinimize();
    void TrayIcon1Click();
    void TrayIcon1MouseMove();
    void TrackBar2Change();
    bool IsMinimised() const;
    // Another start of the program on this data folder: the window comes to
    // the front, or with minimise goes to the mini display (once its own
    // start has run).
    void AnotherStart(bool minimise);
    // The system's request to stop (a signal, the end of the desktop
    // session) closes the window as the user would, with everything written.
    void WatchSessionEnd();

    // ---- engine/ : requests, dispatch, failures ---------------------------
    bool GetInfo(const QString &url, int mode, quint32 misc);
    // A PUT to the device, synchronous for the caller while the window goes
    // on; false when it failed (failed is called first, before any box).
    // answer, when given, receives the body of a successful reply.
    bool Putstate(const QString &url, const QString &data, bool report,
                  const std::function<void()> &failed = {}, QByteArray *answer = nullptr);
    bool WaitUntilIdle();
    void CancelRequest();
    void SetActivity(bool active);
    void IndicatieTimerTimer();
    void MarkFreshness(bool fresh);
    static QString LastUrlPart(const QString &text);
    void ScheduleResult(qint32 code);
    void ClearResult();
    void TimerDataAfhandelTimer();
    void RecoverAfterError(qint32 code);
    void ReportFailure(qint32 mode);
    void Notify(const QString &text, qint32 mode);
    // Starts a worker for one GET (used by GetInfo, BasisInfo and the
    // socket state dump).
    void StartWorker(const QString &url, quint32 callType, quint32 misc);
    // A request a result handler wants next: it starts once the current
    // result has been dispatched and the engine is idle again.
    void QueueFollowUp(const QString &url, int mode, quint32 misc);
    // A request that has not ended after the engine's wait limit is
    // abandoned and reported as a failure.
    void RequestStalled();

    // ---- store/ : device list and device file ------------------------------
    TAdevice *ActiveDevice() const;
    int ActiveKind() const;
    void SelectDeviceQuietly(int index);
    TAdevice *DeviceAt(int index) const;
    int DeviceCount() const;
    void AddDeviceItem(const QString &text, TAdevice *device);
    void RemoveDeviceItem(int index);
    void ReadDevices();
    void SaveDevices();
    // Writes the device file at once when something is to be kept (a device
    // added or removed, start readings, prices, settings), so that a program
    // that never closes normally loses none of it.
    void KeepChanges();
    QString DeviceFileName(bool create) const;

    // ---- replies/ : the flattened reply in the mailbox --------------------
    void ParseResponse(const QString &text);
    int FindField(const QString &key) const;
    QString FieldValue(const QString &key, const QString &reference = QString()) const;
    QString ObisValue(const QString &code, bool numericOnly) const;
    QString ObisPhasePower(int phase) const;
    QString MailboxLine(int index) const;
    int MailboxCount() const;

    // ---- display/ : layout, live readings, phases -------------------------
    void ResetDisplay();
    void ShowBasicInfo();
    bool BindLabelField(TLabel *label, int keyNumber);
    // The labels find their lines again with the next reply.
    void ReleaseBoundLabels();
    // For a device on the second API, releases the labels when the reply's
    // lines differ from those they were bound to (its replies change shape as
    // members come and go).
    void FollowFieldLayout();
    void DisplayData();
    double FieldNumber(int line, int slot) const;
    void ShowPower(TLabel *label, int keyNumber, bool mainForm);
    void ShowReading(TLabel *label, int keyNumber, int slot, const QString &prefix);
    QString NetText(int exportLine, int importLine, int slot) const;
    void ShowTotals();
    double MiniValue(int selection) const;
    void ShowFieldValue(TLabel *label, const QString &key, const QString &unit);
    void ShowPowerFactor(TLabel *label, const QString &power, const QString &voltage,
                         const QString &current);
    void ShowPhaseDetails();
    // On top of the designed page: the Plug-In Battery's page, the battery
    // group of a meter on the second API, the capacity and quality lines
    // (display/batterypage_form.cpp).
    void ArrangeExtraPanels(int kind, const QString &apiVersion);
    void ShowBatteryReadings();
    void ShowQualityLines();
    bool BatteryGroupDue() const;
    // Asks for the battery group after this reply when it is due and no
    // other follow-up request is queued.
    void QueueBatteryGroup();
    // A /api/batteries reply as the device sent it.
    void ShowBatteryGroup(const QByteArray &reply);
    void BatteriesMissing();
    void HideBatteryGroup();
    void BatteryModeButtonClick();
    // Opens the battery group's dialog, for a page without room for its box.
    void BatteryGroupButtonClick();
    // Asks the user (over `owner`) and sets the batteries' mode.
    void ChangeBatteryMode(ApiV2::BatteryMode mode, QWidget *owner);
    QString BatteriesUrl() const;

    // ---- devices/ : connecting, relocation, adding, scan -------------------
    void BasisInfo(quint32 misc);
    void ConnectActiveDevice(quint32 misc);
    bool LocateActiveDevice(bool force);
    void HerBasis(qint32 nr);
    void ComboBox1Click();
    void SpeedButton4Click();
    QString EnteredIPv4() const;
    void MaskEdit1Change();
    void Button4Click();
    void AddFoundDevice();
    void Button5Click();
    void Memo1DblClick();
    QString LocalSubnetPrefix() const;
    void ConnectMemo1DblClick(); // Memo1's double click to Memo1DblClick (once)
    // The devices' own announcements: browsing from the start, the wait for
    // them in a scan or relocation, their memo lines, the address box's list.
    void StartDeviceFinder();
    bool WaitForFinder(const std::function<bool()> &done, qint64 limitMs);
    QStringList FoundDeviceLines() const;
    void FoundDeviceAppeared(const TFoundDevice &device);
    void UpdateFoundDevicesAction();
    void ShowFoundDevices();

    // ---- socket/ ------------------------------------------------------------
    void TabSheet1Show();
    void TimerState();
    void ShowSocketState();
    void UpdateSocketImage();
    void ToggleSwitch1Click(TToggleSwitch *sender);
    void TrackBar1Change();
    void TrackBartimerTimer();
    void ShowBrightness();

    // ---- startreadings/ -----------------------------------------------------
    void TabSheet2Show();
    void SpeedButton1Click(TSpeedButton *sender);
    void TakeCurrentReadings(int meterIndex);
    void NumberBox1ChangeValue();
    void NumberBox1Exit(TNumberBox *sender);
    void Button7Click();
    void Label32Click(TLabel *sender);
    // WMUser's DateDialogClosed: the date dialog has closed.
    void DateDialogClosed(quint32 compIndex);
    void ShowSlotDate(TLabel *label);
    void StampSlotDate(TLabel *label);

    // ---- settings/ ----------------------------------------------------------
    void InstellingenShow();
    void Button1Click();
    void Button3Click();
    void Button2Click();
    void Button6Click();
    void Button8Click();
    void CheckListBox1ClickCheck();
    void NumberBox11Exit();
    void ComboBox2Change();
    void LinkLabel1LinkClick();
    void Kopieertekst1Click();
    void KopieerWaarde1Click();
    void WriteDiagnostic(int resultCode);
    // "Start bij aanmelden": writes or removes the autostart entry.
    void CheckBoxAutostartClick();

    // ---- history/ : recording every shown reply, the page "Geschiedenis" ---
    void HistoryShow();
    // The data reply in the mailbox as a reading of the shown device, to the
    // history, the endpoint, MQTT and the household.
    void RecordReply(const TAdevice &device);
    // The history's writer (opened with the first reading; nullptr before).
    History::Recorder *HistoryRecorder() const;
    void OpenChartWindow();
    void UpdateHistoryDevices();
    QString HistoryFileName() const;
    // Commits what is queued and ends the writer thread (the next reading
    // starts it again).
    void StopRecording();
    // A recorder (--headless) records this data folder: the window shows
    // the readings but records and hands on none of them.
    void LeaveRecordingTo(bool recorderRuns);
    // Who answered the last basic information request at the active
    // device's address; a device whose serial differs is recorded nowhere.
    void NoteAnsweringDevice(const TAdevice &device, const QString &serial);
    bool AnswersAsItself(const TAdevice &device) const;

    // ---- live/ : a session for every device of the list, the one feed ------
    // The feed's receivers (history, endpoint, MQTT) and the sessions.
    void StartLive();
    // The list, its addresses or the interval changed: the sessions follow
    // (once, after the change is complete).
    void LiveListChanged();
    void RestartLive();
    // The shown device's session takes the engine's replies while the
    // engine asks the device; otherwise it asks for itself.
    void UpdateLiveShown();
    // nullptr with WATTWACHT_LIVE=off.
    Live::DeviceSessions *LiveSessions() const;

    // ---- apiv2/ : devices on the second API (HTTPS, token, pairing) --------
    // The certificate names and tokens, made on first use.
    SecondApi::TDeviceLinks &SecondApiDevices();
    bool IsSecondApiDevice(const TAdevice *device) const;
    // A request to a device on the second API: its URL in that API's terms,
    // the access and the translation of its replies. False when the device
    // speaks the first API (nothing changed).
    bool PrepareSecondApiRequest(QString *url, quint32 callType, TEngineLinks *links);
    // Reads the tokens of the devices on the second API from the keyring,
    // then runs `then` (at once when there are none).
    void LoadSecondApiTokens(const std::function<void()> &then);
    // A 401 from a device on the second API: offers pairing again once.
    // True when it was such a failure (handled here).
    bool SecondApiRefused(quint32 flags);
    // Adding by address: a device announced with the second API (or one
    // that answers only there) is paired. True when this took the add over.
    bool OfferSecondApiAdd(const QString &ip);
    // What the device at ip says over the second API (GET /api, no token).
    THttpResult ProbeSecondApi(const QString &ip) const;
    // Pairs the device the probe found and adds it (or moves a listed one
    // to the second API); a probe that failed is reported.
    void PairSecondApiDevice(const QString &ip, const THttpResult &probe);
    // The pairing dialog; the token, or empty when it was not paired.
    QString RunPairingDialog(const QString &ip, const QString &peerName, const QString &productType,
                             const QString &deviceText);
    // A removed device's certificate name and token go too.
    void ForgetSecondApiDevice(const TAdevice &device);
    // ---- metrics/ : the readings on the Prometheus endpoint ----------------
    // Starts the endpoint as the integrations file says (off by default).
    void StartMetrics();
    // Moves, starts or stops the endpoint; false with a message when it
    // cannot listen there.
    bool ApplyMetricsSettings(const Metrics::Settings &settings);
    Metrics::Endpoint *MetricsEndpoint() const;
    // Puts the Prometheus group into the "Koppelingen" dialog; accepting the
    // dialog saves its settings and applies them.
    Metrics::TMetricsGroup *AddMetricsGroup(TLinksDialog &dialog);
    // "Luistert op http://...", or that the endpoint is off.
    QString MetricsStatus() const;
    // ---- mqtt/ : links to other systems, the dialog "Koppelingen" ----------
    // (Re)starts the publisher from the links file and the keyring.
    void StartLinks();
    void ShowLinksStatus(const QString &text);
    void OpenLinksDialog();
    // The dialog's OK: the settings to the links file, a typed password to
    // the keyring, then the publisher restarted.
    void ApplyLinks(const Mqtt::Settings &settings, const QString &typedPassword);
    Secrets::Keyring *SecretStore();

    // ---- overview/ : the page "Overzicht", the household and its alerts ----
    void OverviewShow();
    // The household's turn (HouseholdTimer): the list, the events told, the
    // page brought up to date.
    void HouseholdTick();
    // Today's figures and the month's peak from the history.
    void ReadHouseholdHistory(qint64 nowMs);
    void ShowOverview(qint64 nowMs);
    // The household's day on the history page, for the day it shows.
    void ShowHouseholdDay();
    // The window grows while the day chart is open.
    void GrowForHouseholdDay(bool open);
    // A tile's click: the device chosen as in the device list, its live page.
    void SelectDeviceFromTile(int index);
    // "Naam en rol…" of a tile.
    void EditDeviceEntry(int index);
    // The household file written and the household following it; false
    // (and said) when that failed.
    bool SaveHousehold(const Household::HouseholdSettings &settings);
    // A notice through the tray icon's notifications.
    void ShowTrayNotice(const QString &title, const QString &body);
    Household::Monitor *HouseholdMonitor() const;
    // Where the household's notices go (ShowTrayNotice) and its clock (ms
    // since 1970 UTC): tests put their own.
    std::function<void(const QString &title, const QString &body)> TrayNotice;
    std::function<qint64()> HouseholdClock;

    // ---- fields -------------------------------------------------------------
    std::array<quint16, 4> LabelPos{};
    bool ActieOK = true;
    bool SaveParam = false;
    bool FirstRun = true;
    bool GoRun = false;
    bool InitDagwaarde = false;
    QStringList m_boundFieldNames; // the lines the labels are bound to
    quint32 LastResult = 0;
    QPointer<TTheNet> TheHttp;

    TThreadStringList *ResultMailbox = nullptr;
    TThreadInteger *BusyState = nullptr;
    TMonForm *MonForm = nullptr;
    QPointer<TKalender> Kalender;

    // Rounds of WaitRoundMs that WaitUntilIdle waits (301 of 100 ms: about 30 s).
    int WaitRounds = 301;
    int WaitRoundMs = 100;
    // How long a command to the socket may take before it is given up.
    int CommandTimeoutMs = 5000;
    // How long a notice stays up before it closes by itself.
    int NotifyTimeoutMs = 5000;
    // The address of a pending add request.
    QString PendingAddIp;
    // The pairing dialog's countdown and the spacing of its requests.
    int PairingDurationMs = 90000;
    int PairingIntervalMs = 1500;
    // How long the probe of a device's second API may take.
    int SecondApiProbeMs = 5000;
    // The devices found by their announcements (nullptr before Init).
    TDeviceFinder *Finder = nullptr;
    // Documentation page opened by the link on the settings page.
    QString DocumentationUrl;
    // The label the copy menu was opened on.
    QPointer<QLabel> PopupLabel;

    // ---- controls: the window -----------------------------------------------
    // The pages of PageControl1, in their designed order; the history and
    // the overview come after the four designed pages.
    enum Page : int {
        LivePage = 0,
        SocketPage = 1,
        StartReadingsPage = 2,
        SettingsPage = 3,
        HistoryPage = 4,
        OverviewPage = 5
    };
    QTabWidget *PageControl1 = nullptr;
    QWidget *Power = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *Instellingen = nullptr;
    QWidget *Geschiedenis = nullptr;
    History::THistoryView *HistoryView = nullptr;
    History::TChartWindow *ChartWindow = nullptr;
    HouseholdDayChart *HouseholdDay = nullptr;
    QWidget *Overzicht = nullptr;
    HouseholdOverview *Overview = nullptr;
    QTimer *HouseholdTimer = nullptr;
    Secrets::Keyring *Keyring = nullptr;
    // The live push of the shown device on the second API.
    SecondApi::ShownPush *LivePush = nullptr;
    QPointer<TLinksDialog> LinksDialog;
    // The firmware each device reported in its basic information, by its
    // history key.
    QHash<QString, QString> DeviceFirmware;
    TTimer *Timer1 = nullptr;
    TTimer *IndicatieTimer = nullptr;
    TTimer *TimerDataAfhandel = nullptr;
    TTimer *TrackBartimer = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Kopieertekst1 = nullptr;
    QAction *KopieerWaarde1 = nullptr;
    // The poll timer calls one of two handlers.
    enum class PollHandler { Data, State };
    PollHandler Timer1Handler = PollHandler::Data;

    // ---- page 0: "Actueel verbruik" ----------------------------------------
    TActivityIndicator *ActivityIndicator1 = nullptr;
    TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    TLabel *Label8 = nullptr, *Label9 = nullptr, *Label11 = nullptr, *Label13 = nullptr;
    TLabel *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr, *Label17 = nullptr;
    TLabel *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr, *Label21 = nullptr;
    TLabel *Label22 = nullptr, *Label23 = nullptr, *Label24 = nullptr, *Label25 = nullptr;
    TLabel *Label26 = nullptr, *Label27 = nullptr, *Label38 = nullptr, *Label39 = nullptr;
    TLabel *Label40 = nullptr, *Label41 = nullptr, *Label43 = nullptr, *Label44 = nullptr;
    TLabel *Label45 = nullptr, *Label46 = nullptr, *Label47 = nullptr, *Label48 = nullptr;
    TLabel *Label49 = nullptr, *Label50 = nullptr, *Label51 = nullptr, *Label52 = nullptr;
    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr;
    QGroupBox *GroupBox4 = nullptr, *GroupBox5 = nullptr, *GroupBox6 = nullptr;
    QGroupBox *GroupBox7 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    TBatteryPanels Battery;

    // ---- page 1: "Switch Status" --------------------------------------------
    TToggleSwitch *ToggleSwitch1 = nullptr;
    TToggleSwitch *ToggleSwitch2 = nullptr;
    QSlider *TrackBar1 = nullptr;
    TLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
    TImage *Image1 = nullptr;
    QList<QPixmap> ImageList1;

    // ---- page 2: "Start meterstanden" ---------------------------------------
    QGroupBox *GroupBox8 = nullptr, *GroupBox9 = nullptr, *GroupBox10 = nullptr;
    TNumberBox *NumberBox1 = nullptr, *NumberBox2 = nullptr, *NumberBox3 = nullptr;
    TNumberBox *NumberBox4 = nullptr, *NumberBox5 = nullptr, *NumberBox6 = nullptr;
    TNumberBox *NumberBox7 = nullptr, *NumberBox8 = nullptr, *NumberBox9 = nullptr;
    TNumberBox *NumberBox10 = nullptr;
    TLabel *Label28 = nullptr, *Label29 = nullptr, *Label30 = nullptr, *Label31 = nullptr;
    TLabel *Label32 = nullptr, *Label33 = nullptr, *Label34 = nullptr;
    TLabel *Label35 = nullptr, *Label36 = nullptr, *Label37 = nullptr;
    TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr;
    QPushButton *Button7 = nullptr;

    // ---- page 3: "Instellingen" ---------------------------------------------
    TLabel *Label10 = nullptr, *Label12 = nullptr, *Label42 = nullptr;
    TLabel *Label53 = nullptr, *Label54 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;
    QAction *FoundDevicesAction = nullptr; // the found devices, on MaskEdit1
    QMenu *FoundDevicesMenu = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
    QPushButton *Button4 = nullptr, *Button5 = nullptr, *Button6 = nullptr;
    QPushButton *Button8 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    TSpeedButton *SpeedButton4 = nullptr;
    TNumberBox *NumberBox11 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QGroupBox *GroupBox11 = nullptr;
    QSlider *TrackBar2 = nullptr;
    QLabel *LinkLabel1 = nullptr;
    QCheckBox *CheckBoxAutostart = nullptr;
    QPushButton *ButtonLinks = nullptr; // opens "Koppelingen"
    QLabel *LinksStatus = nullptr;      // the MQTT publisher's status line

    // Every label of the live page that carries the copy menu.
    QList<TLabel *> ValueLabels;

signals:
    void LinksStatusChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // Each page is built by its own folder.
    void BuildWindow();
    void BuildPowerPage();
    void BuildBatteryPanels();
    void BuildSocketPage();
    void BuildStartReadingsPage();
    void BuildSettingsPage();
    void BuildHistoryPage();
    void BuildOverviewPage();
    void SetUpKeyAccess();
    void ConnectEvents();
    void OnPageChanged(int index);

    void RunFollowUp();
    // The device file written; false (and said) when that failed.
    bool WriteDevices();
    QTimer *m_stallTimer = nullptr;
    quint64 m_workerSerial = 0; // counts the workers started
    struct FollowUp
    {
        QString url;
        int mode = 0;
        quint32 misc = 0;
    };
    std::optional<FollowUp> m_followUp;
    // The device records, in step with the items of ComboBox1.
    std::vector<std::unique_ptr<TAdevice>> m_devices;
    bool m_closed = false;
    // The sessions of every device and where their readings and the
    // engine's go (history, endpoint, MQTT, household).
    Live::Outlets *m_outlets = nullptr;
    Secrets::SecretSource *m_liveSecrets = nullptr;
    bool m_liveRestartQueued = false;
    // Devices whose impossible values were logged (once each).
    QStringList m_droppedLogged;
    // The serial that answered at an address, by address; and the addresses
    // whose stranger was logged.
    QHash<QString, QString> m_answering;
    QStringList m_strangerLogged;
    bool m_firstPaintQueued = false;
    bool m_inSelectQuietly = false;
    // The device file as this window last read or wrote it (empty: there was
    // none), to notice changes made behind its back before it saves.
    QByteArray m_knownDeviceFile;
    // True while a socket command waits for its answer.
    bool m_commandWaiting = false;
    // A scan or relocation owns Memo1 meanwhile.
    bool m_searching = false;
    SecondApi::TDeviceLinks *m_secondApi = nullptr;
    // The household (overview/).
    QString HouseholdKey(int index) const;
    void SyncHouseholdDevices(qint64 nowMs);
    bool HouseholdWatched() const;
    // The history opened to read for the household; false when there is none yet.
    bool OpenHouseholdHistory();
    std::unique_ptr<History::Connection> m_householdHistory;
    qint64 m_householdReadMs = 0;   // the history last read; 0: read at the next turn
    bool m_quarterSeeded = false;
    int m_householdDayGrowth = 0; // what the open day chart added to the window's height
    QHash<QString, Household::DeviceEnergy> m_todayEnergy; // by serial
};
