/*
 * Cuts a text into lines in one pass, with start marking where the current line begins and i the
 * character being looked at.
 */
#include "replies/textlines.h"

QStringList SplitLines(QStringView text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text.at(i).unicode();
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start).toString());
        // Without this step the LF of a CR LF would end a second, empty line.
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = ++i;
    }
    if (start < n)
        lines.append(text.sliced(start).toString());
    return lines;
}
