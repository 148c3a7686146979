// Starting at log-on on Windows: a value under the user's Run key in the
// registry (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run)
// that starts the program minimised ("/m"). The installer's option "Start bij
// aanmelden" writes the same value.
#include <QDir>
#include <QSettings>

#include "platform/autostart.h"

namespace {

const QLatin1String RunKey("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QLatin1String ValueName("Wattwacht");
const QLatin1String MinimisedArgument("/m");

} // namespace

namespace Autostart {

QString EntryPath()
{
    return RunKey + u'\\' + ValueName;
}

// A command line's first word, always in double quotes as the installer
// writes it (a Windows path cannot hold a double quote).
QString ExecArgument(const QString &program)
{
    return u'"' + QDir::toNativeSeparators(program) + u'"';
}

QString EntryText(const QString &program)
{
    return ExecArgument(program) + u' ' + MinimisedArgument;
}

bool IsEnabled()
{
    QSettings run(RunKey, QSettings::NativeFormat);
    return !run.value(ValueName).toString().isEmpty();
}

bool Enable(const QString &program, QString *error)
{
    QSettings run(RunKey, QSettings::NativeFormat);
    run.setValue(ValueName, EntryText(program));
    run.sync();
    if (run.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("De registersleutel %1 kon niet worden geschreven.").arg(RunKey);
        return false;
    }
    return true;
}

bool Disable(QString *error)
{
    QSettings run(RunKey, QSettings::NativeFormat);
    run.remove(ValueName);
    run.sync();
    if (run.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("De registersleutel %1 kon niet worden geschreven.").arg(RunKey);
        return false;
    }
    return true;
}

} // namespace Autostart
