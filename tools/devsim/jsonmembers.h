// Order-keeping edits of a JSON object's text. The devices send compact JSON
// with their members in a fixed order; QJsonObject would sort the keys, so
// the simulator edits the text itself.
#pragma once

#include <QByteArray>
#include <QList>

struct JsonMember
{
    QByteArray key;   // without the quotes, escapes kept as written
    QByteArray value; // the raw value text: a number, string, literal, array or object
};

// The top-level members of a JSON object text, in order. False when the text
// is not one object.
bool SplitJsonMembers(const QByteArray &json, QList<JsonMember> *members);

// A compact object text of the members, in the given order.
QByteArray JoinJsonMembers(const QList<JsonMember> &members);

// The same object with its members in reverse order; other text unchanged.
QByteArray ReverseJsonMembers(const QByteArray &json);

// The raw value of a member, or an empty text when there is no such member.
QByteArray JsonMemberValue(const QList<JsonMember> &members, const QByteArray &key);
// Replaces the value of a member; false when there is no such member.
bool SetJsonMemberValue(QList<JsonMember> *members, const QByteArray &key, const QByteArray &value);
