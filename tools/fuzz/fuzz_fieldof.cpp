// FieldOf on any text and field number, with and without the blank rule,
// against a plain reading of the rule: the text cut at every ";" that is not
// followed by a blank (or at every ";" without the rule).
#include "fuzzinput.h"
#include "store/fieldof.h"

#include <QStringList>

#include <climits>

namespace {

QStringList Fields(const QString &text, bool blankRule)
{
    QStringList fields;
    qsizetype start = 0;
    for (qsizetype p = 0; p < text.size(); ++p) {
        if (text.at(p) != u';')
            continue;
        if (blankRule && p + 1 < text.size() && text.at(p + 1) == u' ')
            continue;
        fields << text.mid(start, p - start);
        start = p + 1;
    }
    fields << text.mid(start);
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in = DecodeFuzzInput(data, size);
    for (const bool blankRule : {true, false}) {
        const QStringList fields = Fields(in.text, blankRule);
        FUZZ_CHECK(fields.join(u';') == in.text);
        for (int n = -1; n <= int(fields.size()) + 1; ++n) {
            const QString expected = n >= 1 && n <= fields.size() ? fields.at(n - 1) : QString();
            FUZZ_CHECK(FieldOf(in.text, n, blankRule) == expected);
        }
        FUZZ_CHECK(FieldOf(in.text, INT_MAX, blankRule).isEmpty() || fields.size() == INT_MAX);
        FUZZ_CHECK(FieldOf(in.text, INT_MIN, blankRule).isEmpty());
    }
    return 0;
}
