// Two extra lines of the live page, from members that P1 meters and kWh
// meters report beside their readings: the capacity tariff's figures (the
// 15-minute average power and the month's peak with its moment), and the
// supply's quality (power factor, voltage sags and swells per phase, power
// failures). Each is empty when the reply has none of its members.
#pragma once

#include <QString>
#include <QStringList>

struct QualityTexts
{
    QString capacity; // "Kwartier 123 W · Maandpiek 1111 W (04-06 10:11)"
    QString quality;  // "Cos φ 0,95 · Dips 1/1/0 · Pieken 0/0/0 · Uitval 4 (lang 5)"
};

QualityTexts QualityLines(const QStringList &lines);

// The moment of a peak, YYMMDDhhmmss as "DD-MM hh:mm"; empty for a stamp
// that is no such moment.
QString PeakMomentText(const QString &stamp);
