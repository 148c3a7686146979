/*
 * Starts the simulated devices first, because the ports they get go into the device file, and
 * writes that file before Start() creates the window. Any failure on the way ends the test
 * program.
 */
#include "simwindow.h"

#include <QFile>
#include <QTest>

#include "simdevice.h"
#include "store/catalogue.h"

namespace TestSupport {

SimWindow::SimWindow(const std::vector<SimDeviceSpec> &devices, int selected, int intervalMs)
{
    // Holds for the whole process, so only one SimWindow can live at a time.
    qputenv("WATTWACHT_DATA_DIR", data.path().toLocal8Bit());
    for (const SimDeviceSpec &d : devices) {
        QString error;
        if (!sim.addDevice(d.type, QHostAddress(d.address), 0, &error))
            qFatal("simulator: %s", qPrintable(error));
    }
    QString error;
    if (!sim.start(&error))
        qFatal("simulator: %s", qPrintable(error));

    QByteArray file = QByteArray::number(selected) + ";4;" + QByteArray::number(intervalMs)
                      + ";0;128\r\n";
    for (size_t i = 0; i < devices.size(); ++i) {
        const SimDeviceSpec &d = devices[i];
        file += d.type.toUpper().toLatin1() + ";Simulated " + d.type.toLatin1() + "\r\n";
        // Device 0 gets 3c39e7aabb10, device 1 gets 3c39e7aabb11; the length stays at 12 up to 90
        // devices.
        const QByteArray serial = "3c39e7aabb" + QByteArray::number(10 + int(i));
        sim.devices().at(int(i))->setSerial(QString::fromLatin1(serial)); // it is who the file says
        file += IpOf(int(i)).toLatin1() + ';' + serial + "\r\n";
        file += QByteArray::number(d.optie) + "\r\n";
        file += QByteArray("0;").repeated(19) + "\r\n";
    }
    // Without devices there is no file at all, not an empty one.
    if (!devices.empty()) {
        QFile f(data.filePath(QStringLiteral("wwdevices.cfg")));
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            qFatal("cannot write the device file");
    }
}

SimWindow::~SimWindow()
{
    if (form)
        form->close();
    // The window goes before the simulator it polls.
    form.reset();
    sim.stop();
    qunsetenv("WATTWACHT_DATA_DIR");
}

QString SimWindow::IpOf(int i)
{
    SimDevice *d = sim.devices().at(i);
    return d->address().toString() + QLatin1Char(':') + QString::number(d->port());
}

TMainForm &SimWindow::Start(bool show)
{
    form = std::make_unique<TMainForm>();
    if (show)
        form->show();
    // Runs the event loop meanwhile, which the start-up needs.
    if (!QTest::qWaitFor([this] { return !form->FirstRun; }, 5000))
        qFatal("the window's start-up did not run");
    return *form;
}

} // namespace TestSupport
