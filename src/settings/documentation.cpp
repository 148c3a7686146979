/*
 * Looks up the documentation address in the program's settings, with a built-in default.
 */
#include "settings/documentation.h"

#include <QSettings>

QString DocumentationUrlSetting()
{
    const QSettings settings(QStringLiteral("Wattwacht"), QStringLiteral("Wattwacht"));
    const QString url = settings.value(QStringLiteral("documentation/url")).toString().trimmed();
    // A value of blanks was trimmed to empty above, so it gives the default too.
    return url.isEmpty() ? QString::fromUtf16(DefaultDocumentationUrl) : url;
}
