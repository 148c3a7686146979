/*
 * Builds the text of two dumps: one from reply lines taken apart with FieldOf, the other from
 * telegram values found by ObisValue and decoded by HexToText.
 */
#include "settings/diagnosticlines.h"

#include "replies/telegram.h"
#include "store/fieldof.h"

QStringList KeyValueLines(const QStringList &replyLines)
{
    QStringList out;
    out.reserve(replyLines.size());
    for (const QString &line : replyLines)
        out.append(FieldOf(line, 1) + QStringLiteral(": ") + FieldOf(line, 2));
    return out;
}

QStringList TelegramIdentLines(const QStringList &telegramLines)
{
    auto decoded = [&telegramLines](QLatin1String code) {
        return HexToText(ObisValue(telegramLines, code, false));
    };
    // The result has these three lines in this order, whatever the telegram holds.
    return {QStringLiteral("Equipment ID (0-0:96.1.1) = ") + decoded(Obis::MeterId),
            QStringLiteral("Gas equip ID (0-1:96.1.0) = ") + decoded(Obis::GasMeterId),
            QStringLiteral("Txt Message (0-0:96.13.0) = ") + decoded(Obis::TextMessage)};
}
