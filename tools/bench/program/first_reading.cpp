// ww_first_reading: starts the program as main() does, against the device
// file in WATTWACHT_DATA_DIR, and reports how long after the process began
// the first data reading shows in Label2, with the steps on the way.
//
//   ww_first_reading            one line per step, then "first_reading_ms=N"
//
// The process start is the kernel's (the start time in /proc/self/stat, in
// clock ticks since boot), so loading the program and its libraries counts.
// Exits 0 once the reading shows, 1 when it has not after 10 s.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "app/mainform.h"
#include "engine/mailbox.h"
#include "engine/worker.h"

namespace {

// Milliseconds since boot on the clock the kernel stamps processes with.
double BootMs()
{
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// When this process started, in ms since boot (field 22 of /proc/self/stat).
double ProcessStartMs()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return BootMs();
    const QByteArray stat = f.readAll();
    // The command name (field 2) may hold blanks: count from its ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(22 - 3).toLongLong();
    return double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

class Steps
{
public:
    explicit Steps(double startMs)
        : m_start(startMs)
    {
    }
    void Mark(const char *what)
    {
        std::printf("%8.1f ms  %s\n", BootMs() - m_start, what);
        std::fflush(stdout);
    }
    double Since() const { return BootMs() - m_start; }

private:
    double m_start;
};

// Notes the dispatches of the result timer as they happen.
class DispatchNotes : public QObject
{
public:
    DispatchNotes(TMainForm &form, Steps &steps)
        : m_form(form)
        , m_steps(steps)
    {
        form.TimerDataAfhandel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form.TimerDataAfhandel && event->type() == QEvent::Timer && m_form.ResultMailbox
            && m_form.TimerDataAfhandel->isActive()) {
            const QByteArray what = "result dispatched (mailbox tag "
                                    + QByteArray::number(m_form.ResultMailbox->Tag()) + ")";
            m_steps.Mark(what.constData());
        }
        return false;
    }

private:
    TMainForm &m_form;
    Steps &m_steps;
};

} // namespace

int main(int argc, char *argv[])
{
    Steps steps(ProcessStartMs());
    steps.Mark("main() entered");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wattwacht"));
    QApplication::setApplicationDisplayName(QStringLiteral("Wattwacht"));
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setQuitOnLastWindowClosed(true);
    steps.Mark("application ready");

    TMainForm form;
    steps.Mark("main window built");
    DispatchNotes notes(form, steps);
    form.show();
    steps.Mark("main window shown");

    int workers = 0;
    bool initSeen = false;
    bool basicSeen = false;
    int result = 1;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!initSeen && !form.FirstRun) {
            initSeen = true;
            steps.Mark("start-up (Init) running");
        }
        // A worker object lives from its start until after its result has
        // been dispatched: a rise of the count is a request going out.
        const int existing = TTheNet::ExistingWorkers();
        if (existing > workers)
            steps.Mark("request worker started");
        workers = existing;
        if (!basicSeen && form.LastResult == ResultCode::BasicInfo) {
            basicSeen = true;
            steps.Mark("basic info shown");
        }
        if (form.Label2->text().endsWith(QStringLiteral(" Watt"))) {
            const double ms = steps.Since();
            steps.Mark("first reading shown in Label2");
            std::printf("Label2: %s\nfirst_reading_ms=%.0f\n", qPrintable(form.Label2->text()), ms);
            std::fflush(stdout);
            result = 0;
            watch.stop();
            form.close();
        } else if (steps.Since() > 10000) {
            std::printf("no reading after 10 s (Label2: %s)\n", qPrintable(form.Label2->text()));
            watch.stop();
            form.close();
        }
    });
    watch.start();
    QApplication::exec();
    return result;
}
