#include "settings/clipboardvalue.h"

QString ValueOnlyText(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const char16_t c = caption.at(i).unicode();
        if (c == u'\n') {
            // CR LF is one break, and so is a lone LF (the toolkit's own).
            if (i == 0 || caption.at(i - 1) != u'\r')
                out.append(u'\r');
        } else if ((c >= u'0' && c <= u'9') || c == u',' || c == u'-' || c == u'.' || c == u'\r') {
            out.append(QChar(c));
        }
    }
    return out;
}
