#include "store/fieldof.h"

QString FieldOf(const QString &text, int n, bool blankRule)
{
    if (n <= 0)
        return {};
    const qsizetype len = text.size();
    int counter = 0;
    qsizetype start = 0; // start of the current field (0-based)
    qsizetype from = 0;  // where the search for the next ';' begins
    while (true) {
        ++counter;
        qsizetype end = len;
        bool separator = false;
        while (true) {
            const qsizetype p = text.indexOf(QLatin1Char(';'), from);
            if (p < 0) {
                end = len;
                from = len + 1;
                break;
            }
            from = p + 1;
            if (blankRule && p + 1 < len && text.at(p + 1) == QLatin1Char(' '))
                continue; // part of the field: keep looking for its end
            end = p;
            separator = true;
            break;
        }
        if (counter == n)
            return text.mid(start, end - start);
        if (!separator)
            return {};
        start = end + 1;
    }
}
