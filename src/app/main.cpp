// Program entry: the application, its style, the main window and the loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "app/icons.h"
#include "app/mainform.h"
#include "app/selftest.h"
#include "app/singlecopy.h"
#include "store/datafolder.h"

int main(int argc, char *argv[])
{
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
    QObject::connect(&single, &TSingleCopy::Requested, &form, [&form](TStartRequest request) {
        form.AnotherStart(request == TStartRequest::Minimise);
    });
    form.show();
    return QApplication::exec();
}
