// The autostart entry of a freedesktop.org desktop: a desktop entry in the
// user's autostart folder, which the session starts at login.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/autostart.h"

namespace {

const QLatin1String EntryFileName("wattwacht.desktop");
const QLatin1String MinimisedArgument("/m");

// Characters that make an Exec argument need quotes.
const QLatin1String ReservedCharacters(" \t\n\"'\\><~|&;$*?#`()");
// Characters that need a backslash inside the quotes.
const QLatin1String QuotedEscapes("\"`$\\");

// A desktop entry's string value: backslashes and control characters escaped.
QString EscapeValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // This is a single pass over the source text, so a backslash added here is not escaped
        // again.
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

namespace Autostart {

QString EntryPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, as the base directory rules ask.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    // cleanPath removes the double slash that a base ending in "/" would leave.
    return QDir::cleanPath(base + QStringLiteral("/autostart/") + EntryFileName);
}

// Two layers of escaping, the quoting first and the string value last, because a reader of the
// entry undoes them in the reverse order. The path /opt/a$b becomes "/opt/a\$b" with its quotes
// and then "/opt/a\\$b"; a backslash in the path ends up as four.
QString ExecArgument(const QString &program)
{
    bool reserved = false;
    for (const QChar c : program)
        reserved = reserved || ReservedCharacters.contains(c);
    QString arg;
    if (reserved) {
        arg += u'"';
        for (const QChar c : program) {
            if (QuotedEscapes.contains(c))
                arg += u'\\';
            arg += c;
        }
        arg += u'"';
    } else {
        arg = program;
    }
    // A lone "%" would start a field code.
    arg.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return EscapeValue(arg);
}

QString EntryText(const QString &program)
{
    // The argument is added outside ExecArgument, so that the quotes around a path with blanks do
    // not take it in.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Wattwacht\n"
                          "Comment=Start Wattwacht minimised at login\n"
                          "Comment[nl]=Wattwacht geminimaliseerd starten bij aanmelden\n"
                          "Icon=wattwacht\n"
                          "Exec=")
           + ExecArgument(program) + u' ' + MinimisedArgument
           + QStringLiteral("\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n");
}

bool IsEnabled()
{
    // The file's presence is the whole state; its contents are not read.
    return QFileInfo(EntryPath()).isFile();
}

bool Enable(const QString &program, QString *error)
{
    const QString path = EntryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Kan de map %1 niet maken.").arg(folder);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry only at commit, so a failed
    // write leaves an earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(EntryText(program).toUtf8()) < 0
        || !file.commit()) {
        // Both texts go into one arg call, so a "%2" inside the path is not taken for a place
        // marker.
        if (error)
            *error = QStringLiteral("Kan %1 niet schrijven: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool Disable(QString *error)
{
    QFile file(EntryPath());
    // An entry that is already gone counts as success; error is set only when the removal fails.
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = QStringLiteral("Kan %1 niet verwijderen: %2")
                     .arg(file.fileName(), file.errorString());
    return false;
}

} // namespace Autostart
