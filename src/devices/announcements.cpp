/*
 * Turns service announcements into device records, keeps a table of them and words the lines that
 * show them. TFoundDevices::Add has ReadAnnouncement check the service, address and serial and
 * pass the texts through SafeTxtText, then stores the record under service type and name.
 * Devices() merges the stored instances by serial on each call, so nothing merged has to be undone
 * when one instance goes. The merge and AddressOf compare serials as plain text, which works
 * because both sides are lower-case hex.
 */
#include "devices/announcements.h"

#include "devices/addresses.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

const QString MakerMark = QStringLiteral("  ◀");
constexpr qsizetype SerialDigits = 12;

bool IsHexSerial(const QString &s)
{
    if (s.size() != SerialDigits)
        return false;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

} // namespace

QStringList DeviceServiceTypes()
{
    return {ServiceApiV1, ServiceApiV2};
}

QString SafeTxtText(const QByteArray &value)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(value);
    // Replacing comes before trimming, so a tab or line break at either end shows as "?" and is
    // not trimmed away. The line and paragraph separators are tested by name because their Unicode
    // categories are neither control nor format.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    text = text.trimmed();
    if (text.size() > MaxAnnouncedText) {
        // One place is kept for the "…": a text of 41 units becomes its first 39 plus the mark, 40
        // in all. If unit 39 is the first half of a surrogate pair, the cut moves back to 38 so
        // that no half character is left.
        qsizetype cut = MaxAnnouncedText - 1;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QStringLiteral("…");
    }
    return text;
}

std::optional<QByteArray> TxtValue(const QList<QByteArray> &txt, const QByteArray &key)
{
    for (const QByteArray &record : txt) {
        const qsizetype eq = record.indexOf('=');
        const QByteArray k = eq < 0 ? record : record.left(eq);
        // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c". A bare key
        // returns an empty value, not nullopt, so callers can tell it from a missing key.
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QByteArray() : record.mid(eq + 1);
    }
    return std::nullopt;
}

std::optional<TFoundDevice> ReadAnnouncement(const TAnnouncement &announcement)
{
    TFoundDevice d;
    if (announcement.serviceType == ServiceApiV1)
        d.v1 = true;
    else if (announcement.serviceType == ServiceApiV2)
        d.v2 = true;
    else
        return std::nullopt;
    d.address = ValidIPv4(announcement.address);
    // The checked address must equal the announced text exactly; an address that ValidIPv4 had to
    // alter is refused.
    if (d.address.isEmpty() || d.address != announcement.address)
        return std::nullopt;
    const QString serial =
        QString::fromLatin1(TxtValue(announcement.txt, "serial").value_or(QByteArray()));
    if (!IsHexSerial(serial))
        return std::nullopt;
    d.serial = serial.toLower();
    d.productType = SafeTxtText(TxtValue(announcement.txt, "product_type").value_or(QByteArray()));
    d.productName = SafeTxtText(TxtValue(announcement.txt, "product_name").value_or(QByteArray()));
    // Only the first API's record sets this flag. A missing key counts as "1", and only "0", after
    // trimming, switches it off.
    if (d.v1)
        d.apiEnabled = TxtValue(announcement.txt, "api_enabled").value_or(QByteArray("1")).trimmed()
                       != "0";
    return d;
}

QString SerialAsMac(const QString &serial)
{
    QString out;
    for (qsizetype i = 0; i < serial.size(); i += 2) {
        if (i > 0)
            out.append(QLatin1Char('-'));
        out.append(serial.mid(i, 2));
    }
    return out;
}

QString SerialOfMac(const QString &mac)
{
    // Dashes, colons and blanks are dropped before the check, so "3C:39:E7:AA:BB:CC" becomes
    // "3c39e7aabbcc". Any other separator stays in and makes the result empty.
    QString s = mac;
    s.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    return IsHexSerial(s) ? s.toLower() : QString();
}

QString ApiLabel(const TFoundDevice &device)
{
    if (device.v1 && device.v2)
        return QStringLiteral("v1+v2");
    return device.v2 ? QStringLiteral("v2") : QStringLiteral("v1");
}

QString FoundDeviceLine(const TFoundDevice &device)
{
    QString line = device.address + QLatin1Char('\t') + SerialAsMac(device.serial) + QLatin1Char('\t');
    QStringList what;
    // Empty parts are skipped so that join leaves no double blanks; ApiLabel always gives a text.
    for (const QString &part : {device.productType, device.productName, ApiLabel(device)})
        if (!part.isEmpty())
            what.append(part);
    line += what.join(QLatin1Char(' '));
    if (!device.apiEnabled)
        line += QStringLiteral(" (lokale API staat uit: zet die aan in de HomeWizard Energy app)");
    return line + MakerMark;
}

QString NoBrowsingLine(const QString &reason)
{
    QString line = QStringLiteral("Geen mDNS (Avahi) bereikbaar");
    if (!reason.isEmpty())
        line += QStringLiteral(" (") + reason + QLatin1Char(')');
    return line + QStringLiteral(": alleen de ARP-scan.");
}

QString NewDeviceLine(const TFoundDevice &device)
{
    return QStringLiteral("Nieuw apparaat gevonden: ") + FoundDeviceChoice(device);
}

QString FoundDeviceChoice(const TFoundDevice &device)
{
    QString text = device.address + QStringLiteral("  ") + device.productName;
    if (!device.productType.isEmpty())
        text += QStringLiteral(" (") + device.productType + QLatin1Char(')');
    return text;
}

std::optional<TFoundDevice> TFoundDevices::Add(const TAnnouncement &announcement)
{
    // The old record goes first, even if the new announcement then proves unusable. A usable one
    // is appended at the end, which lets its address win in Devices().
    Remove(announcement.serviceType, announcement.name);
    const std::optional<TFoundDevice> d = ReadAnnouncement(announcement);
    if (d)
        m_instances.append({announcement.serviceType, announcement.name, *d});
    return d;
}

void TFoundDevices::Remove(const QString &serviceType, const QString &name)
{
    m_instances.removeIf([&](const TInstance &i) {
        return i.serviceType == serviceType && i.name == name;
    });
}

QList<TFoundDevice> TFoundDevices::Devices() const
{
    QList<TFoundDevice> out;
    for (const TInstance &i : m_instances) {
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const TFoundDevice &d) { return d.serial == i.device.serial; });
        if (same == out.end()) {
            out.append(i.device);
            continue;
        }
        same->address = i.device.address;
        same->v1 = same->v1 || i.device.v1;
        same->v2 = same->v2 || i.device.v2;
        // A record of the second API carries only the default true, so it must not overwrite an
        // "off" read from the first API, whichever of the two comes first.
        if (i.device.v1)
            same->apiEnabled = i.device.apiEnabled;
        if (same->productType.isEmpty())
            same->productType = i.device.productType;
        if (same->productName.isEmpty())
            same->productName = i.device.productName;
    }
    return out;
}

QString TFoundDevices::AddressOf(const QString &mac) const
{
    const QString serial = SerialOfMac(mac);
    if (serial.isEmpty())
        return {};
    for (const TFoundDevice &d : Devices())
        if (d.serial == serial)
            return d.address;
    return {};
}
