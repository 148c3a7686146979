// The lines the diagnostic dumps write into the settings page's memo.
#pragma once

#include <QString>
#include <QStringList>

// One line per reply line, "key: value": product_type;HWE-P1 becomes
// "product_type: HWE-P1".
QStringList KeyValueLines(const QStringList &replyLines);

// The three identification lines under a dumped telegram, each value decoded
// from its hexadecimal digits; a code the telegram lacks ends after "= ".
QStringList TelegramIdentLines(const QStringList &telegramLines);
