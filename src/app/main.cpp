// Program entry: the application, its style, the main window and the loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "app/icons.h"
#include "app/mainform.h"
#include "app/selftest.h"
#include "store/singlecopy.h"
#include "headless/headlessmain.h"
#include "history/csvexport.h"
#include "history/database.h"
#include "store/datafolder.h"

namespace {

// --export-csv writes the history as CSV for scripts: no window, no display.
bool WantsExport(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--export-csv") == 0)
            return true;
    return false;
}

int ExportCsv(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wattwacht"));
    QString messages;
    const int code = History::ExportFromCommandLine(
        QCoreApplication::arguments(), DataFolder(false) + QLatin1String(History::FileName),
        &messages);
    std::fprintf(code == 0 ? stdout : stderr, "%s\n", qPrintable(messages));
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    if (WantsExport(argc, argv))
        return ExportCsv(argc, argv);
    // The recorder for a server: no window and no display server either.
    if (Headless::Wanted(argc, argv))
        return Headless::Run(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wattwacht"));
    QApplication::setApplicationDisplayName(QStringLiteral("Wattwacht"));
    QApplication::setApplicationVersion(QStringLiteral("0.92"));
    // Ties the windows to the menu entry, whose icon the desktop then shows.
    QGuiApplication::setDesktopFileName(QStringLiteral("nl.wattwacht.Wattwacht"));
    QApplication::setWindowIcon(Icons::AppIcon());
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    // The tray and the mini display keep the program alive only as long as
    // the main window is open.
    QApplication::setQuitOnLastWindowClosed(true);

    if (QCoreApplication::arguments().contains(QStringLiteral("--self-test")))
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
