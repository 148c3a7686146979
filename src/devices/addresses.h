// Addresses as the user types them and as the device list holds them: the
// IPv4 check, the local subnet prefix and the decision whether a stored
// address must be searched for again.
#pragma once

#include <QString>

// The text trimmed of leading and trailing blanks and control characters
// when it is a dotted IPv4 address (four numbers 0..255, 7 to 15
// characters; leading zeros stay), else empty. A text that does not hold
// exactly three "." is refused before trimming.
QString ValidIPv4(const QString &text);

// The address as the program uses it: ValidIPv4, each of the four numbers
// read as decimal and written without leading zeros ("127.0.0.010" is
// 127.0.0.10, never the octal 127.0.0.8); empty when it is no address.
QString NormalIPv4(const QString &text);

// The address in the masked address box: its displayed text with the open
// places ("_") read as blanks, every blank removed, then NormalIPv4.
QString AddressFromBox(const QString &displayText);

// The address up to and including its last "."; empty when there is none.
QString SubnetPrefixOf(const QString &address);

// True when ip begins with prefix; an empty prefix never matches.
bool InLocalSubnet(const QString &ip, const QString &prefix);

// What to do with a stored address before a connect.
enum class TAddressCheck {
    Usable,   // connect to it as it is
    Unusable, // drop the connect
    Search,   // find the device again by its MAC
};
// Search with force, or when ip lies outside the local subnet; but without
// a MAC nothing can be searched, and then any address with three dots is
// tried as it is.
TAddressCheck CheckAddress(const QString &ip, const QString &mac, const QString &prefix,
                           bool force);

// The run of digits and dots around position `column` of a line (a double
// click's place), passed through ValidIPv4.
QString AddressAround(const QString &line, int column);
