// Where there is no Avahi daemon (the Windows build), the simulator cannot
// announce: starting says so, and nothing is published.
#include "simannouncer.h"

struct SimAnnouncer::Group
{
};

SimAnnouncer::SimAnnouncer() = default;
SimAnnouncer::~SimAnnouncer() = default;

bool SimAnnouncer::start(QString *error)
{
    if (error)
        *error = QStringLiteral("announcing needs the Avahi daemon, which this system lacks");
    return false;
}

int SimAnnouncer::publish(const QHostAddress &, const QList<SimService> &, QString *error)
{
    if (error)
        *error = QStringLiteral("not started");
    return -1;
}

void SimAnnouncer::withdraw(int) {}

SimAnnouncer::State SimAnnouncer::state(int) const
{
    return State::Failed;
}
