// What "Kopieer Waarde" puts on the clipboard.
#pragma once

#include <QString>

// Only the digits 0-9, ",", "-", "." and carriage returns of a caption; a
// line break of any form counts as one carriage return, so a caption of two
// lines keeps its break as a lone CR. "1.234,5 kWh" gives "1.234,5".
QString ValueOnlyText(const QString &caption);
