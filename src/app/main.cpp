// Program entry: the command line, then the application, its style, the main
// window and the loop.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/commandline.h"
#include "app/icons.h"
#include "app/mainform.h"
#include "app/qttexts.h"
#include "app/selftest.h"
#include "app/version.h"
#include "headless/headlessmain.h"
#include "history/csvexport.h"
#include "history/database.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "store/datafolder.h"
#include "store/devicefile.h"
#include "store/singlecopy.h"

namespace {

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The command line as the program got it, before any application object
// exists (the window's toolkit takes its own options out later).
QStringList ArgumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

bool IsMinimisedOption(const char *argument)
{
    return std::strcmp(argument, "--minimized") == 0 || std::strcmp(argument, "-minimized") == 0;
}

// --export-csv writes the history as CSV for scripts: no window, no display.
int ExportCsv(int argc, char *argv[], const History::ExportRequest &request)
{
    QCoreApplication app(argc, argv);
    QString messages;
    const QString folder = DataFolder(false);
    const int code = History::Export(request, folder + QLatin1String(History::FileName),
                                     {DeviceFilePath(false)}, &messages, nullptr);
    // With the rows on standard output the report goes to standard error.
    const bool toStandardOutput = request.file == QLatin1String(History::StandardOutputName);
    Print(code == 0 && !toStandardOutput ? stdout : stderr,
          (code == 0 ? QString() : QStringLiteral("wattwacht: ")) + messages + QLatin1Char('\n'));
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Wattwacht"));
    QCoreApplication::setApplicationVersion(QLatin1String(Wattwacht::Version));

    // Help, the version and mistakes go to the terminal the program was
    // started from: a platform that starts a window program without one
    // attaches to it here, before the command line is read.
    Console::AttachForArguments(argc, argv);
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv));
    switch (line.mode) {
    case RunMode::Help:
        Print(stdout, HelpText());
        return 0;
    case RunMode::Version:
        Print(stdout, VersionText());
        return 0;
    case RunMode::Mistake:
        Print(stderr, QStringLiteral("wattwacht: %1\nZie wattwacht --help.\n").arg(line.mistake));
        return CommandLineMisused;
    default:
        break;
    }
    // The data folder rule takes a folder named in the environment first.
    if (!line.dataFolder.isEmpty())
        qputenv("WATTWACHT_DATA_DIR", QFile::encodeName(QDir(line.dataFolder).absolutePath()));
    if (line.mode == RunMode::Export)
        return ExportCsv(argc, argv, line.exportRequest);
    // The recorder for a server: no window and no display server either.
    if (line.mode == RunMode::Headless)
        return Headless::Run(argc, argv);

    // --minimized is "/m" said in words: the window reads "/m" as its first
    // argument, so that is where it goes.
    std::vector<char *> windowArgv(argv, argv + argc);
    char minimisedArgument[] = "/m";
    if (line.minimised) {
        std::erase_if(windowArgv, [](const char *a) { return IsMinimisedOption(a); });
        windowArgv.insert(windowArgv.begin() + 1, minimisedArgument);
    }
    windowArgv.push_back(nullptr);
    int windowArgc = int(windowArgv.size()) - 1;
    QApplication app(windowArgc, windowArgv.data());
    QApplication::setApplicationDisplayName(QStringLiteral("Wattwacht"));
    // Ties the windows to the menu entry, whose icon the desktop then shows.
    QGuiApplication::setDesktopFileName(QStringLiteral("nl.wattwacht.Wattwacht"));
    QApplication::setWindowIcon(Icons::AppIcon());
    if (const QStringList families = DefaultFontFamilies(); !families.isEmpty()) {
        QFont font = QApplication::font();
        font.setFamilies(families);
        QApplication::setFont(font);
    }
    QtTexts::Install();
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    // The tray and the mini display keep the program alive only as long as
    // the main window is open.
    QApplication::setQuitOnLastWindowClosed(true);

    if (line.mode == RunMode::SelfTest)
        return RunSelfTest();

    // One copy per data folder: a second start hands over to the first.
    TSingleCopy single(DataFolder(false));
    if (single.HandOver(StartRequestOf(QCoreApplication::arguments())))
        return 0;

    TMainForm form;
    form.LeaveRecordingTo(single.RecorderRuns());
    QObject::connect(&single, &TSingleCopy::Requested, &form, [&form](TStartRequest request) {
        form.AnotherStart(request == TStartRequest::Minimise);
    });
    form.show();
    return QApplication::exec();
}
