// The diagnostic dumps of the settings page: each button asks the active
// device for one reply, which the dispatcher hands to WriteDiagnostic
// instead of the display (the request carries RequestFlag::Diagnostic).
#include "app/cursor.h"
#include "app/mainform.h"
#include "app/version.h"
#include "engine/mailbox.h"
#include "settings/credit.h"
#include "settings/diagnosticlines.h"
#include "gui/settings/memolines.h"
#include "store/catalogue.h"
#include "store/device.h"

void TMainForm::Button1Click()
{
    // The product version the "Basis info" dump names.
    const QString versionLine = QStringLiteral("Wattwacht versie ") + QLatin1String(Wattwacht::Version);
    AppendMemoLines(Memo1, {QString(), versionLine, QStringLiteral("Door: ") + CreditText(), QString()});
    if (!BusyState || BusyState->Value() != 0 || ActiveKind() < 0)
        return;
    AppendMemoLines(Memo1, {QStringLiteral("IPv4 adres: ") + ActiveDevice()->IP});
    ShowWaitCursor();
    // A connect that is dropped before it starts must not count as answered
    // by an earlier reply.
    LastResult = 0;
    BasisInfo(RequestFlag::Diagnostic);
    // The reply is written to the memo while this waits.
    if (WaitUntilIdle() && LastResult == ResultCode::BasicInfo) {
        Pause(1000);
        const TAdevice *device = ActiveKind() >= 0 ? ActiveDevice() : nullptr;
        if (device
            && GetInfo(device->HTTP_IP() + QStringLiteral("api/v1/system"), CallType::System,
                       RequestFlag::Diagnostic))
            ShowNormalCursor();
    } else {
        ShowNormalCursor();
        AppendMemoLines(Memo1, {QStringLiteral("Geen response !")});
    }
}

void TMainForm::Button3Click()
{
    if (ActiveKind() < 0 || !BusyState || BusyState->Value() != 0)
        return;
    ShowWaitCursor();
    if (GetInfo(ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/data"), CallType::Data,
                RequestFlag::Diagnostic))
        ShowNormalCursor();
}

void TMainForm::Button2Click()
{
    if (ActiveKind() != Kind::Socket || !BusyState || BusyState->Value() != 0)
        return;
    ShowWaitCursor();
    LastResult = 0;
    StartWorker(ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/state"), CallType::SocketState,
                RequestFlag::Diagnostic);
}

void TMainForm::Button6Click()
{
    if (ActiveKind() != Kind::P1 || !BusyState || BusyState->Value() != 0)
        return;
    ShowWaitCursor();
    if (GetInfo(ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/telegram"), CallType::Telegram,
                RequestFlag::Diagnostic))
        ShowNormalCursor();
}

void TMainForm::Button8Click()
{
    const int kind = ActiveKind();
    const bool secondApi = kind >= 0 && Battery.secondApi;
    if (kind != Kind::Socket && kind != Kind::P1 && !secondApi)
        return;
    // Putstate waits for the engine itself and writes its report to the memo.
    const QString path = secondApi ? QStringLiteral("api/system/identify") : QStringLiteral("api/v1/identify");
    Putstate(ActiveDevice()->HTTP_IP() + path, QString(), true);
}

void TMainForm::WriteDiagnostic(int resultCode)
{
    if (!ResultMailbox)
        return;
    const QStringList lines = ResultMailbox->Lines();
    if (resultCode == ResultCode::Telegram) {
        Memo1->setPlainText(lines.join(u'\n'));
        AppendMemoLines(Memo1, QStringList{QString()} + TelegramIdentLines(lines));
    } else {
        AppendMemoLines(Memo1, QStringList{QString()} + KeyValueLines(lines));
    }
}
