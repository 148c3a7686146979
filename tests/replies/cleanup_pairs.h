// The clean-up pairs of device JSON texts as the tests expect them, in the
// order they are applied, written out code point by code point.
#pragma once

#include <QList>
#include <QString>

#include <initializer_list>

namespace CleanupPairsTest {

// A text from explicit UTF-16 code points.
inline QString cp(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

struct Pair
{
    const char *name;
    QString find;
    QString with;
};

inline QList<Pair> Pairs()
{
    using namespace Qt::StringLiterals;
    return {
        {"escaped double line break", u"\\r\\n\\r\\n"_s, u""_s},
        {"bold open", u"<b>"_s, u""_s},
        {"bold close", u"</b>"_s, u""_s},
        {"underline open", u"<u>"_s, u""_s},
        {"underline close", u"</u>"_s, u""_s},
        {"double break tag", u"<br><br>"_s, u""_s},
        {"escaped quote", u"\\\""_s, u"<q>"_s},
        {"break tag", u"<br>"_s, u" "_s},
        {"escaped LF", u"\\n"_s, u""_s},
        {"escaped CR", u"\\r"_s, u""_s},
        // UTF-8 bytes of typographic characters read as Windows-1252.
        {"en dash", cp({0x00E2, 0x20AC, 0x201C}), u"-"_s},
        {"single low quote", cp({0x00E2, 0x20AC, 0x0161}), u","_s},
        {"ordinal indicator", cp({0x00C2, 0x00BA}), cp({0x00B0})},
        {"right single quote", cp({0x00E2, 0x20AC, 0x2122}), u"'"_s},
        {"left single quote", cp({0x00E2, 0x20AC, 0x02DC}), u"'"_s},
        {"em dash", cp({0x00E2, 0x20AC, 0x201D}), u"-"_s},
        {"left double quote", cp({0x00E2, 0x20AC, 0x0153}), u"<q>"_s},
        {"right double quote", cp({0x00E2, 0x20AC, 0x009D}), u"</q>"_s},
    };
}

} // namespace CleanupPairsTest
