// Flattening of device replies: FlattenReply, CleanJsonText and Unquote on
// any text. Besides not crashing, a reply that is no JSON must come back as
// exactly its own lines, and JSON lines always carry their ";".
#include "fuzzinput.h"
#include "replies/flatten.h"

#include <QStringList>

namespace {

bool LooksLikeJson(const QString &body)
{
    return body.contains(u'{') && body.contains(u'}') && body.contains(u"\":");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in = DecodeFuzzInput(data, size);
    const QString &text = in.text;

    // Every tag a mailbox can hold around the 101..199 band.
    const int tagBefore = 95 + int(size % 110);
    const FlatReply flat = FlattenReply(text, tagBefore);
    const int expectedTag = tagBefore >= 101 && tagBefore <= 199 ? tagBefore - 100 : tagBefore;
    FUZZ_CHECK(flat.tag == expectedTag);

    QString body = text;
    if (body.endsWith(u"\r\n"))
        body.chop(2);
    if (LooksLikeJson(body)) {
        for (const QString &line : flat.lines)
            FUZZ_CHECK(line.contains(u';'));
    } else {
        // Text lines: joined again they give the body with its line breaks
        // made uniform, less one break at the very end.
        QString expected = body;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        expected.replace(u'\r', u'\n');
        if (expected.endsWith(u'\n'))
            expected.chop(1);
        FUZZ_CHECK(flat.lines.join(u'\n') == expected);
    }

    (void)CleanJsonText(text);
    const QString unquoted = Unquote(text);
    FUZZ_CHECK(text.contains(unquoted));
    FUZZ_CHECK(unquoted.size() <= text.size());
    return 0;
}
