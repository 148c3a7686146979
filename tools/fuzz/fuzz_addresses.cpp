// Addresses as typed or read from a scan listing: ValidIPv4 against a plain
// reading of the rule, the box and double-click paths that end in it, and
// SpacesToTab with the scan listing built on it.
#include "devices/addresses.h"
#include "devices/scanlisting.h"
#include "fuzzinput.h"

#include <QStringList>

namespace {

// Four runs of the digits 0-9 joined by "." after trimming codes up to 32,
// 7 to 15 characters, each run at most 255; the text as given holds exactly
// three ".".
QString ExpectedIPv4(const QString &text)
{
    if (text.count(u'.') != 3)
        return {};
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    const QString t = text.mid(b, e - b);
    if (t.size() < 7 || t.size() > 15)
        return {};
    for (const QString &part : t.split(u'.')) {
        if (part.isEmpty())
            return {};
        for (const QChar c : part)
            if (c.unicode() < u'0' || c.unicode() > u'9')
                return {};
        if (part.toInt() > 255)
            return {};
    }
    return t;
}

QString ExpectedSpacesToTab(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype run = 0;
        while (i + run < text.size() && text.at(i + run) == u' ')
            ++run;
        if (run >= 2) {
            out += u'\t';
            i += run;
        } else {
            out += text.at(i);
            ++i;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in = DecodeFuzzInput(data, size);
    const QString &text = in.text;

    FUZZ_CHECK(ValidIPv4(text) == ExpectedIPv4(text));

    QString typed = text;
    typed.replace(u'_', u' ');
    typed.remove(u' ');
    FUZZ_CHECK(AddressFromBox(text) == NormalIPv4(typed));
    FUZZ_CHECK(NormalIPv4(typed).isEmpty() == ValidIPv4(typed).isEmpty());

    const QString prefix = SubnetPrefixOf(text);
    FUZZ_CHECK(prefix.isEmpty() || (prefix.endsWith(u'.') && text.startsWith(prefix)));

    for (const int column : {-1, 0, int(text.size() / 2), int(text.size()), int(text.size()) + 1}) {
        const QString around = AddressAround(text, column);
        FUZZ_CHECK(around.isEmpty() || (ValidIPv4(around) == around && text.contains(around)));
    }

    const QString tabbed = SpacesToTab(text);
    FUZZ_CHECK(tabbed == ExpectedSpacesToTab(text));
    FUZZ_CHECK(!tabbed.contains(u"  "));

    const QStringList fileLines = text.split(u'\n');
    const QStringList listing = ScanListing(fileLines);
    FUZZ_CHECK(listing.size() <= fileLines.size());
    for (const QString &line : listing)
        FUZZ_CHECK(!line.contains(u"static"));
    (void)AddressOfMac(listing, fileLines.value(0));
    return 0;
}
