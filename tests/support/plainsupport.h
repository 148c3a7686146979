// Helpers shared by all tests, window or not: the recorded device replies and
// locale checks.
#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

// The folder of recorded replies, one folder per product type.
QString FixtureDir();
// The bytes of one recorded reply, e.g. Fixture("HWE-P1", "data.json").
QByteArray Fixture(const QString &type, const QString &file);
// The same for the second API's recorded replies (fixtures-v2 beside it).
QByteArray FixtureV2(const QString &type, const QString &file);

// A loopback port nothing listens on at the moment.
quint16 FreePort();

// True under a locale whose decimal separator is a comma.
bool CommaLocale();
// Replaces every "." in a number text of the test by the locale's separator.
QString Loc(const QString &text);

} // namespace TestSupport
