// Lookups in a flattened reply: FindField, FieldValue (with and without a
// reference), LocalDecimal and NumericPart. The input's first line is the
// key (and, after a tab, the reference); the rest is the reply.
#include "engine/requests.h"
#include "fuzzinput.h"
#include "replies/flatten.h"
#include "store/fieldof.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in = DecodeFuzzInput(data, size);
    const qsizetype nl = in.text.indexOf(u'\n');
    // Without a line break the whole input is the head and the reply is empty, so the lookups also
    // run on an empty reply.
    const QString head = nl < 0 ? in.text : in.text.left(nl);
    const QString reply = nl < 0 ? QString() : in.text.mid(nl + 1);
    const qsizetype tab = head.indexOf(u'\t');
    const QString key = tab < 0 ? head : head.left(tab);
    const QString reference = tab < 0 ? QString() : head.mid(tab + 1);

    const QStringList lines = FlattenReply(reply, ResultCode::RawReply + CallType::BasicInfo).lines;
    const int i = FindField(lines, key);
    FUZZ_CHECK(i >= -1 && i < lines.size());
    // The match must be the first one: no line before it may start with the key, and after -1 no
    // line at all may.
    for (int j = 0; j < (i < 0 ? lines.size() : i); ++j)
        FUZZ_CHECK(!lines.at(j).startsWith(key));
    if (i >= 0)
        FUZZ_CHECK(lines.at(i).startsWith(key));

    const QString plain = FieldValue(lines, key);
    FUZZ_CHECK(i < 0 ? plain.isEmpty() : plain == FieldOf(lines.at(i), 2));
    const QString withReference = FieldValue(lines, key, reference);
    // A reference may only leave the value as it is or turn it into "0"; an empty reference must
    // change nothing.
    FUZZ_CHECK(withReference == plain || withReference == u"0");
    if (reference.isEmpty())
        FUZZ_CHECK(withReference == plain);

    for (const QString &s : {key, plain, reference}) {
        const QString local = LocalDecimal(s);
        FUZZ_CHECK(local.size() == s.size());
        qsizetype changed = 0;
        for (qsizetype k = 0; k < s.size(); ++k) {
            if (local.at(k) != s.at(k)) {
                // The one change allowed is a point becoming a comma, and only under the comma
                // locale; under the point locale the text must come back unchanged.
                FUZZ_CHECK(in.commaLocale && s.at(k) == u'.' && local.at(k) == u',');
                ++changed;
            }
        }
        FUZZ_CHECK(changed <= 1);

        const QString numeric = NumericPart(s);
        const QChar sep = in.commaLocale ? u',' : u'.';
        qsizetype from = 0;
        for (const QChar c : numeric) {
            FUZZ_CHECK((c >= u'0' && c <= u'9') || c == u'-' || c == sep);
            // Each search starts just past the previous hit. For "1a2", "12" is found at 0 and 2,
            // but "21" would fail, as no "1" follows the "2".
            from = s.indexOf(c, from); // keeps the order of the text
            FUZZ_CHECK(from >= 0);
            ++from;
        }
    }
    return 0;
}
