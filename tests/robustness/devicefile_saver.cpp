// Helper of the kill test: saves the device file in the given folder over and
// over, save k+1 after save k, starting at the number given, and reports each
// finished save on standard output ("saved k"). It stops by itself after
// a while, in case nobody kills it.
//
//   devicefile_saver <folder> <first save number>
#include "savecontent.h"

#include <QDeadlineTimer>
#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: devicefile_saver <folder> <first save number>\n");
        return 2;
    }
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(DeviceFileBaseName());
    qint64 k = std::strtoll(argv[2], nullptr, 10);

    std::printf("go\n");
    std::fflush(stdout);
    const QDeadlineTimer stop(20000);
    for (int n = 0; n < 100000 && !stop.hasExpired(); ++n, ++k) {
        QString error;
        if (!WriteSave(path, k, &error)) {
            std::fprintf(stderr, "save %lld failed: %s\n", static_cast<long long>(k),
                         qPrintable(error));
            return 1;
        }
        std::printf("saved %lld\n", static_cast<long long>(k));
        std::fflush(stdout);
    }
    return 0;
}
