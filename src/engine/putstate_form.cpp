// The few PUT requests (socket commands, identify) run synchronously on the
// UI thread, after the engine has become idle.
#include "app/mainform.h"
#include "app/messages.h"
#include "engine/httpclient.h"
#include "engine/mailbox.h"
#include "replies/flatten.h"
#include "settings/memolines.h"

bool TMainForm::Putstate(const QString &url, const QString &data, bool report)
{
    if (!WaitUntilIdle())
        return false;
    BusyState->SetValue(3);
    THttpResult reply;
    {
        THttpClient client;
        reply = client.Put(url, data.toLocal8Bit());
    }
    if (BusyState)
        BusyState->SetValue(0);
    if (!reply.ok) {
        // The exchange itself failed: the user gets the error's message and
        // the caller's own notice follows.
        Messages::ErrorReport(this, reply.error);
        return false;
    }
    if (reply.status != 200)
        return false;
    if (report) {
        AppendMemoLines(Memo1, {QString(), reply.statusText, QString(),
                                CleanJsonText(QString::fromLocal8Bit(reply.body))});
    }
    return true;
}
