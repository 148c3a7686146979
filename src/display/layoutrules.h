// Which parts of the live page a device shows: the order of the export and
// import lines of a tariff group, and the per-kind layout with its display
// options (one option per bit of the device's Optie).
#pragma once

#include <QList>
#include <QString>

#include <array>

// The tops of the four lines of a tariff group. From the designed tops of
// export caption, export reading, import caption and import reading (in this
// order): the export line stands on top unless importOnTop is set.
struct TariffTops
{
    int exportCaption = 0; // also the export revenue
    int exportReading = 0;
    int importCaption = 0; // also the import cost
    int importReading = 0;
};
TariffTops ArrangeTariffLines(const std::array<quint16, 4> &designed, bool importOnTop);

// Caption of option item 0 (bit 0: the import line on top).
QString ImportOnTopCaption();

// What an option item beyond item 0 switches on.
enum class OptionRole { Tariff2, Phase1, Phase2, Phase3, Gas };

struct KindLayout
{
    bool known = false;        // the meters and the socket; others keep what the reset left
    QString group1Caption;     // caption of the tariff 1 group
    QList<OptionRole> options; // item i (from 1) is checked by bit i
    bool socketPage = false;   // the "Switch Status" page is usable
    // Voltage and current labels of the phases shown.
    std::array<bool, 3> phaseVoltage{};
};

KindLayout LayoutForKind(int kind);

// The caption of an option item; the tariff 2 item carries the caption of
// the tariff 2 group, given by the caller.
QString OptionCaption(OptionRole role, const QString &tariff2Caption);

// True when bit n of optie is set (n from 0 to 31).
bool OptionBit(quint32 optie, int n);

// The poll interval taken from the settings box: outside 500..100000 ms it
// falls back to 2000.
int CheckedPollInterval(double value);
