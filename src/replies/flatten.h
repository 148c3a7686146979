// Device replies turned into lines of key;value, and lookups in such lines.
// The devices answer compact JSON; instead of building a document tree the
// reply is cut at every comma that opens the next member, so top-level
// members with plain values become exact key;value lines. A reply that is no
// JSON object (the P1 telegram, an error page) is kept as its text lines.
#pragma once

#include <QString>
#include <QStringList>

// Strips one outer brace at each end, CR LF pairs, runs of three blanks,
// markup and escaped line breaks, and mends typographic characters whose
// UTF-8 bytes were read as Windows-1252 text.
QString CleanJsonText(const QString &text);

// A text in double quotes loses its first and last character; any other
// text is trimmed of blanks and control characters (codes up to 32).
QString Unquote(const QString &text);

struct FlatReply
{
    QStringList lines;
    int tag = 0;
};

// Flattens a reply. tagBefore is the mailbox's tag when the reply arrived:
// 101 to 199 become the result code 1 to 99, any other tag is kept.
FlatReply FlattenReply(const QString &text, int tagBefore);

// Index of the first line that begins with key (case-sensitive, no ";"
// required after it), -1 when none does.
int FindField(const QStringList &lines, const QString &key);

// The field names of the lines (field 1 of each), in order: two replies with
// the same names bind labels to the same lines.
QStringList FieldNames(const QStringList &lines);

// The value (field 2) of the line FindField finds; empty when there is none.
// With a reference that reads as 0 (or is no number), a value whose
// magnitude is below 0.145 comes back as "0": an idle phase shows no stray
// current.
QString FieldValue(const QStringList &lines, const QString &key, const QString &reference = {});

// A device number (decimal point) made readable under the user's locale: with
// a decimal comma the first "." becomes ",".
QString LocalDecimal(const QString &text);

// Only the digits 0-9, "-" and the user's decimal separator of the text.
QString NumericPart(const QString &text);
