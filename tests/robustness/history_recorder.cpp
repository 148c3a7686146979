// Helper of the history kill test: records a sample every millisecond whose
// import counter is its number, counting on from the number given, and
// reports each commit it has waited for on standard output ("committed k":
// samples up to k are in the file). It stops by itself after a while, in case
// nobody kills it.
//
//   history_recorder <database> <first sample number> <ms of sample 0>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "history/recorder.h"

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: history_recorder <database> <first sample number> <ms>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    History::Recorder::Options o;
    o.path = QString::fromLocal8Bit(argv[1]);
    o.batchMs = 20;
    o.pruneEveryMs = 50; // pruning runs among the kills too
    History::Recorder recorder(o);
    qint64 k = std::strtoll(argv[2], nullptr, 10);
    const qint64 startMs = std::strtoll(argv[3], nullptr, 10);
    std::printf("go\n");
    std::fflush(stdout);
    const QDeadlineTimer stop(20000);
    while (!stop.hasExpired()) {
        for (int i = 0; i < 25; ++i, ++k) {
            History::Sample s;
            s.device = QStringLiteral("3c39e7a1b2c3");
            s.type = QStringLiteral("HWE-P1");
            s.utcMs = startMs + k * 1000;
            s.v[History::Power] = double(k % 4000);
            s.v[History::ImportT1] = double(k);
            recorder.Record(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!recorder.Flush()) {
            std::fprintf(stderr, "commit failed\n");
            return 1;
        }
        std::printf("committed %lld\n", static_cast<long long>(k - 1));
        std::fflush(stdout);
    }
    return 0;
}
