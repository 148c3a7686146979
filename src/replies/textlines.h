// Splitting a text into its lines, for replies, the mailbox and the files
// the program reads.
#pragma once

#include <QStringList>
#include <QStringView>

// CR LF, LF or a lone CR ends a line; a break after the last line adds no
// empty line, and empty lines inside are kept.
QStringList SplitLines(QStringView text);
