/*
 * Turns the program's arguments into one CommandLine with a run mode, and writes the help and
 * version texts. ParseCommandLine() gives the parser the options from AllOptions(), then checks
 * them in a fixed order and returns at the first that settles the mode or is wrong. Mistakes come
 * back as a mode with a text; nothing is printed here and the program is not ended. HelpText()
 * walks ShownOptions(), the same list that parsing builds on, so an option added there is both
 * accepted and listed.
 */
#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// Names stand without dashes, as the parser wants them; HelpText() puts the dashes in front.
const QLatin1String HelpName("help");
const QLatin1String VersionName("version");
const QLatin1String MinimisedName("minimized");
const QLatin1String HeadlessName("headless");
const QLatin1String DataDirName("data-dir");
const QLatin1String SelfTestName("self-test");
// Descriptions start after 28 columns and lines end at 79, which leaves 51 characters for text.
constexpr int HelpColumn = 28;
constexpr int HelpWidth = 79;

// A description in lines that fit the terminal, from the help's column on.
QString Wrapped(const QString &description)
{
    QString text;
    int used = 0;
    for (const QString &word : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word. With 45 characters used, a word of 5 just fits (28 +
        // 45 + 1 + 5 = 79) and one of 6 moves to the next line. A word too long for any line
        // stands alone, unbroken.
        if (used > 0 && HelpColumn + used + 1 + word.size() > HelpWidth) {
            text += QLatin1Char('\n') + QString(HelpColumn, QLatin1Char(' '));
            used = 0;
        } else if (used > 0) {
            text += QLatin1Char(' ');
            ++used;
        }
        text += word;
        used += int(word.size());
    }
    return text;
}

// The options every Qt program with a window takes (-platform, -style, ...):
// the window's toolkit reads them itself.
const char *const ToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style", "stylesheet",
    "qmljsdebugger"};
// These take no value. In the table above, such a name would make the parser swallow the argument
// after it.
const char *const ToolkitSwitches[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// A hidden option is still parsed like the others. HelpText() leaves it out because it is not in
// ShownOptions().
QCommandLineOption Hidden(QCommandLineOption option)
{
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// The options the help lists, in its order.
QList<QCommandLineOption> ShownOptions()
{
    // A third text names the option's value and makes the parser demand one; without it the option
    // is a plain switch.
    QList<QCommandLineOption> options{
        {{QStringLiteral("h"), HelpName}, QStringLiteral("Toont deze hulp en stopt.")},
        {{QStringLiteral("v"), VersionName}, QStringLiteral("Toont de versie en stopt.")},
        {MinimisedName, QStringLiteral("Start geminimaliseerd, zoals /m.")},
        {HeadlessName,
         QStringLiteral("Neemt op zonder venster of beeldscherm (voor een server), tot SIGTERM.")},
        {DataDirName, QStringLiteral("Gebruikt <map> als gegevensmap."), QStringLiteral("map")},
    };
    options += History::ExportOptions();
    return options;
}

// The toolkit's options have to be known here too, or the parser would reject "-platform xcb" as
// an unknown option.
QList<QCommandLineOption> AllOptions()
{
    QList<QCommandLineOption> options = ShownOptions();
    options << Hidden({SelfTestName, QStringLiteral("Start en sluit het venster als zelftest.")});
    // "-m" starts the window as it always did: not minimised ("/m" does).
    options << Hidden({QStringLiteral("m"), QString()});
    for (const char *name : ToolkitOptionsWithValue)
        options << Hidden({QLatin1String(name), QString(), QStringLiteral("waarde")});
    for (const char *name : ToolkitSwitches)
        options << Hidden({QLatin1String(name), QString()});
    return options;
}

// Builds a fresh line, so nothing read before the mistake is handed on.
CommandLine Mistake(const QString &text)
{
    CommandLine line;
    line.mode = RunMode::Mistake;
    line.mistake = text;
    return line;
}

} // namespace

// The list must begin with the program's name, since the parser skips the first entry. "/m" is not
// an option to it but a positional argument, and minimised follows --minimized alone.
CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-platform xcb" is one option, as Qt's own programs take it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QList<QCommandLineOption> options = AllOptions();
    parser.addOptions(options);
    // An unknown option or a missing value wins over everything else, even over --help.
    if (!parser.parse(arguments))
        return Mistake(History::ParseMistake(parser, arguments, options));
    // Help comes before version and before the checks below: "-h -v" gives the help, and so does
    // "-h --headless --export-csv".
    if (parser.isSet(HelpName))
        return {RunMode::Help, false, {}, {}, {}};
    if (parser.isSet(VersionName))
        return {RunMode::Version, false, {}, {}, {}};

    CommandLine line;
    line.dataFolder = parser.value(DataDirName);
    // The value is empty both without the option and for "--data-dir="; isSet() tells the two
    // apart, and only the second is a mistake.
    if (parser.isSet(DataDirName) && line.dataFolder.isEmpty())
        return Mistake(QStringLiteral("--data-dir mist een map"));
    line.minimised = parser.isSet(MinimisedName);
    const bool exporting = parser.isSet(QLatin1String(History::ExportOption));
    const bool headless = parser.isSet(HeadlessName);
    if (exporting && headless)
        return Mistake(QStringLiteral("--export-csv en --headless gaan niet samen"));
    if (exporting) {
        line.mode = RunMode::Export;
        QString error;
        if (!History::ExportRequestOf(parser, &line.exportRequest, &error))
            return Mistake(error);
        // Loose arguments are refused only with an export; the other modes pass over them.
        if (!parser.positionalArguments().isEmpty())
            return Mistake(QStringLiteral("onverwacht argument bij --export-csv: ")
                           + parser.positionalArguments().front());
        // Returns before the loop below, which would otherwise refuse the options that belong to
        // this export.
        return line;
    }
    // The export's own options mean nothing without it.
    for (const QCommandLineOption &o : History::ExportOptions())
        if (parser.isSet(o.names().front()))
            return Mistake(QStringLiteral("--%1 hoort bij --export-csv").arg(o.names().front()));
    // Headless wins when both are given. With neither, the mode stays what a new CommandLine
    // holds.
    if (headless)
        line.mode = RunMode::Headless;
    else if (parser.isSet(SelfTestName))
        line.mode = RunMode::SelfTest;
    return line;
}

QString HelpText()
{
    QString text = QStringLiteral(
        "Gebruik: wattwacht [/m] [opties]\n"
        "Wattwacht toont wat HomeWizard Energy-apparaten in het thuisnetwerk meten.\n"
        "\n");
    text += QStringLiteral("  /m").leftJustified(HelpColumn)
            + Wrapped(QStringLiteral("Start geminimaliseerd naar het systeemvak (alleen als "
                                     "eerste argument)."))
            + QStringLiteral("\n\nOpties:\n");
    for (const QCommandLineOption &o : ShownOptions()) {
        QStringList names;
        for (const QString &n : o.names())
            names << (n.size() > 1 ? QStringLiteral("--") : QStringLiteral("-")) + n;
        // One-letter names get one dash and longer ones two, so the first entry becomes "  -h,
        // --help", 12 characters padded to 28. A left part of 28 or more gets its own line, which
        // keeps at least one blank before a description.
        QString left = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            left += QStringLiteral(" <") + o.valueName() + QLatin1Char('>');
        // The descriptions start in one column; a long option gets a line of
        // its own before its description.
        if (left.size() < HelpColumn)
            left = left.leftJustified(HelpColumn);
        else
            left += QLatin1Char('\n') + QString(HelpColumn, QLatin1Char(' '));
        // Either way the text now stands at column 28, the position from which Wrapped() counts.
        text += left + Wrapped(o.description()) + QLatin1Char('\n');
    }
    text += QStringLiteral("\nMeer in de handleiding: man wattwacht\n");
    return text;
}

// Uses the name and version the application object holds at the time of the call, so they must be
// set before it.
QString VersionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ')
           + QCoreApplication::applicationVersion() + QLatin1Char('\n');
}
