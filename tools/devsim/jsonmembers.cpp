/*
 * Works on the JSON text itself and cuts it into slices instead of building a tree.
 * SplitJsonMembers walks the text once, with the Skip helpers moving a shared position past each
 * key and value, and JoinJsonMembers puts such slices together again without blanks between
 * members. Values are only delimited, not checked, so a misspelled literal passes through as it
 * stands.
 */
#include "jsonmembers.h"

#include <algorithm>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SkipBlanks(const QByteArray &text, qsizetype *pos)
{
    while (*pos < text.size() && IsBlank(text.at(*pos)))
        ++*pos;
}

// With *pos on an opening quote: moves past the closing quote.
bool SkipString(const QByteArray &text, qsizetype *pos)
{
    for (qsizetype i = *pos + 1; i < text.size(); ++i) {
        if (text.at(i) == '\\') {
            // Skips the escaped character too, so the inner quote in "a\"b" does not end the
            // string.
            ++i;
        } else if (text.at(i) == '"') {
            *pos = i + 1;
            return true;
        }
    }
    return false;
}

// Moves past one value; stops before the ',' or '}' that ends it.
bool SkipValue(const QByteArray &text, qsizetype *pos)
{
    int depth = 0;
    while (*pos < text.size()) {
        const char c = text.at(*pos);
        if (c == '"') {
            if (!SkipString(text, pos))
                return false;
            // SkipString already stands after the closing quote; stepping once more would miss a
            // ',' right behind it.
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // At depth 0 a '}' belongs to the enclosing object and ends the value, while a ']' has
            // no opener here and is an error.
            if (depth == 0)
                return c == '}';
            --depth;
        } else if (c == ',' && depth == 0) {
            return true;
        }
        ++*pos;
    }
    return false;
}

} // namespace

bool SplitJsonMembers(const QByteArray &json, QList<JsonMember> *members)
{
    members->clear();
    qsizetype pos = 0;
    SkipBlanks(json, &pos);
    if (pos >= json.size() || json.at(pos) != '{')
        return false;
    ++pos;
    SkipBlanks(json, &pos);
    bool closed = pos < json.size() && json.at(pos) == '}';
    if (closed)
        ++pos;
    while (!closed) {
        if (pos >= json.size() || json.at(pos) != '"')
            return false;
        const qsizetype keyStart = pos;
        if (!SkipString(json, &pos))
            return false;
        JsonMember member;
        // Drops both quotes: for "ab" starting at 5, pos is now 9 and mid(6, 2) gives ab.
        member.key = json.mid(keyStart + 1, pos - keyStart - 2);
        SkipBlanks(json, &pos);
        if (pos >= json.size() || json.at(pos) != ':')
            return false;
        ++pos;
        const qsizetype valueStart = pos;
        if (!SkipValue(json, &pos))
            return false;
        member.value = json.mid(valueStart, pos - valueStart).trimmed();
        if (member.value.isEmpty())
            return false;
        members->append(member);
        // SkipValue succeeded, so pos is on a ',' or '}' and in range. After a ',' the loop
        // insists on another key, which refuses a trailing comma.
        closed = json.at(pos) == '}';
        ++pos;
        SkipBlanks(json, &pos);
    }
    SkipBlanks(json, &pos);
    // Text after the closing brace makes the whole input fail, though members is filled by then.
    return pos == json.size();
}

QByteArray JoinJsonMembers(const QList<JsonMember> &members)
{
    QByteArray out("{");
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '"' + members.at(i).key + "\":" + members.at(i).value;
    }
    out += '}';
    return out;
}

QByteArray ReverseJsonMembers(const QByteArray &json)
{
    QList<JsonMember> members;
    if (!SplitJsonMembers(json, &members))
        return json;
    std::reverse(members.begin(), members.end());
    return JoinJsonMembers(members);
}

QByteArray JsonMemberValue(const QList<JsonMember> &members, const QByteArray &key)
{
    // With duplicate keys the first one counts, here and in SetJsonMemberValue.
    for (const JsonMember &member : members) {
        if (member.key == key)
            return member.value;
    }
    return QByteArray();
}

bool SetJsonMemberValue(QList<JsonMember> *members, const QByteArray &key, const QByteArray &value)
{
    for (JsonMember &member : *members) {
        if (member.key == key) {
            member.value = value;
            return true;
        }
    }
    return false;
}
