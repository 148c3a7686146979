/*
 * Runs the real main window through start-up, page changes and closing, and turns the results into
 * an exit code. Checks go to stderr and a failed one does not stop the rest.
 */
#include "app/selftest.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "app/icons.h"
#include "app/mainform.h"
#include "engine/mailbox.h"

int RunSelfTest()
{
    QTemporaryDir data;
    if (!data.isValid()) {
        std::fprintf(stderr, "self-test: no temporary folder\n");
        return 1;
    }
    // Both variables are set before the form is constructed, so that its start-up already sees
    // them.
    qputenv("WATTWACHT_DATA_DIR", data.path().toLocal8Bit());
    // Only loopback counts as the local subnet: the self-test never scans.
    qputenv("WATTWACHT_LOCAL_ADDRESS", "127.0.0.1");
    int failures = 0;
    auto check = [&failures](bool ok, const char *what) {
        std::fprintf(stderr, "self-test: %s: %s\n", what, ok ? "ok" : "FAILED");
        if (!ok)
            ++failures;
    };
    {
        // The inner block destroys the form before data goes out of scope and removes the folder.
        TMainForm form;
        form.show();
        QDeadlineTimer deadline(10000);
        // Pause runs an event loop, so start-up can proceed while this waits. After 10 seconds the
        // loop gives up and the check below reports the failure.
        while (form.FirstRun && !deadline.hasExpired())
            Pause(20);
        check(!form.FirstRun, "start-up ran");
        check(form.PageControl1->currentIndex() == TMainForm::SettingsPage, "settings page shown without devices");
        check(form.findChild<QWidget *>(QStringLiteral("Label2")) != nullptr, "controls found");
        check(!form.TrayIcon1->icon().isNull(), "tray icon");
        for (int page : {TMainForm::LivePage, TMainForm::SocketPage, TMainForm::StartReadingsPage,
                         TMainForm::SettingsPage, TMainForm::OverviewPage}) {
            form.PageControl1->setCurrentIndex(page);
            Pause(50);
        }
        check(form.BusyState && form.BusyState->Value() == 0, "engine idle");
        form.close();
        check(form.ResultMailbox == nullptr, "closed in order");
    }
    std::fprintf(stderr, "self-test: %s\n", failures == 0 ? "passed" : "failed");
    return failures == 0 ? 0 : 1;
}
