// The memo output of the diagnostic dumps on the settings page.
#pragma once

#include <QString>
#include <QStringList>

class QPlainTextEdit;

// One line per reply line, "key: value": product_type;HWE-P1 becomes
// "product_type: HWE-P1".
QStringList KeyValueLines(const QStringList &replyLines);

// The three identification lines under a dumped telegram, each value decoded
// from its hexadecimal digits; a code the telegram lacks ends after "= ".
QStringList TelegramIdentLines(const QStringList &telegramLines);

// Adds lines at the end of the memo. A memo that is still empty takes them
// as its whole text, so that a first empty line is kept.
void AppendMemoLines(QPlainTextEdit *memo, const QStringList &lines);
