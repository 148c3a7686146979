/*
 * Builds the texts of list items and of the messages about them, and looks a device up among the
 * items by those same texts.
 */
#include "devices/deviceitems.h"

QString AddedItemText(const QString &name, const QString &macNet)
{
    return name + QStringLiteral("; ") + macNet;
}

bool IsListedDevice(const QStringList &itemTexts, const QString &name, const QString &macNet)
{
    // The whole text is compared, so the same MAC under another name does not count as listed. The
    // two forms differ only in the blank after the semicolon.
    const QString stored = name + QLatin1Char(';') + macNet;
    const QString added = AddedItemText(name, macNet);
    for (const QString &item : itemTexts)
        if (item.compare(stored, Qt::CaseInsensitive) == 0
            || item.compare(added, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString RelocationQuestion(const QString &name, const QString &ip)
{
    // A lone carriage return between the two sentences.
    return name + QStringLiteral(" IP ") + ip + QStringLiteral(" niet actief.") + QChar(13)
           + QStringLiteral("Dit apparaat opzoeken?");
}

QString NotFoundNotice(const QString &name, const QString &macNet)
{
    return name + QLatin1Char(' ') + macNet + QStringLiteral(" niet gevonden!");
}
