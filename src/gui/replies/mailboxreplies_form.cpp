// The main window's view of the flattened reply in the result mailbox.
#include "app/mainform.h"
#include "engine/mailbox.h"
#include "engine/requests.h"
#include "replies/flatten.h"
#include "replies/telegram.h"

// Replaces the mailbox's content with the flattened reply; without a mailbox the text is dropped.
void TMainForm::ParseResponse(const QString &text)
{
    if (!ResultMailbox)
        return;
    // Flattening needs the tag the mailbox has now, so this must come before the tag is cleared.
    FlatReply reply = FlattenReply(text, ResultMailbox->Tag());
    // The tag is None while the lines are swapped and is set last, so the old tag never stands
    // over new lines.
    ResultMailbox->SetTag(ResultCode::None);
    ResultMailbox->SetLines(reply.lines);
    ResultMailbox->SetTag(reply.tag);
}

// The :: picks the free function, which this member's name hides.
int TMainForm::FindField(const QString &key) const
{
    return ResultMailbox ? ::FindField(ResultMailbox->Lines(), key) : -1;
}

QString TMainForm::FieldValue(const QString &key, const QString &reference) const
{
    return ResultMailbox ? ::FieldValue(ResultMailbox->Lines(), key, reference) : QString();
}

QString TMainForm::ObisValue(const QString &code, bool numericOnly) const
{
    return ResultMailbox ? ::ObisValue(ResultMailbox->Lines(), code, numericOnly) : QString();
}

// Without a mailbox this gives "0", not an empty text as ObisValue does.
QString TMainForm::ObisPhasePower(int phase) const
{
    return ResultMailbox ? ::ObisPhasePower(ResultMailbox->Lines(), ResultMailbox->Tag(), phase)
                         : QStringLiteral("0");
}

// An index out of range gives an empty string.
QString TMainForm::MailboxLine(int index) const
{
    if (!ResultMailbox || index < 0 || index >= ResultMailbox->Count())
        return {};
    return ResultMailbox->GetStrings(index);
}

int TMainForm::MailboxCount() const
{
    return ResultMailbox ? ResultMailbox->Count() : 0;
}
