// Writing lines into the settings page's memo.
#pragma once

#include <QStringList>

class QPlainTextEdit;

// Adds lines at the end of the memo. A memo that is still empty takes them
// as its whole text, so that a first empty line is kept.
void AppendMemoLines(QPlainTextEdit *memo, const QStringList &lines);
