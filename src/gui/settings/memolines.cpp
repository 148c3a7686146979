#include "gui/settings/memolines.h"

#include <QPlainTextEdit>

void AppendMemoLines(QPlainTextEdit *memo, const QStringList &lines)
{
    if (!memo || lines.isEmpty())
        return;
    const QString text = lines.join(u'\n');
    // An empty document has one empty block that the first append would
    // fill, losing a leading empty line.
    if (memo->document()->isEmpty())
        memo->setPlainText(text);
    else
        memo->appendPlainText(text);
    memo->moveCursor(QTextCursor::End);
}
