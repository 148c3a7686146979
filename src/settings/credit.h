// The author credit shown by the "Basis info" dump. It is kept scrambled in
// the program and unscrambled when it is shown.
#pragma once

#include <QByteArray>
#include <QString>

// Unscrambles 8-bit text with two running byte counters that start at the
// seeds: for position i (from 0) the first counter drops by i + 1 and the
// second rises by i + 1; an even position is raised by the first counter, an
// odd one lowered by the second, all modulo 256. The bytes read as Latin-1.
QString UnscrambleText(const QByteArray &bytes, quint8 seed1, quint8 seed2);

// The credit after "Door: ".
QString CreditText();
