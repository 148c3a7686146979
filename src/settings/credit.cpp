/*
 * Turns a stored byte array back into text by undoing a scramble made with two running counters;
 * CreditText supplies the array and the seeds.
 */
#include "settings/credit.h"

namespace {

constexpr quint8 kSeed1 = 0x5A;
constexpr quint8 kSeed2 = 0xC3;
constexpr unsigned char kCredit[15] = {0xFE, 0x27, 0x20, 0x41, 0x2C, 0x39, 0x25, 0x4F,
                                       0x47, 0x1A, 0x5C, 0x76, 0x62, 0x99, 0x3F};

} // namespace

QString UnscrambleText(const QByteArray &bytes, quint8 seed1, quint8 seed2)
{
    quint8 first = seed1;
    quint8 second = seed2;
    QByteArray plain(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto step = quint8(i + 1);
        // Both counters move at every position, also when the other one is used: seeds 10 and 20
        // give first = 9 at position 0 and second = 23 at position 1.
        first = quint8(first - step);
        second = quint8(second + step);
        const auto b = quint8(bytes.at(i));
        plain[i] = char(i % 2 == 0 ? quint8(b + first) : quint8(b - second));
    }
    return QString::fromLatin1(plain);
}

QString CreditText()
{
    // The length is passed along because the array has no terminating zero.
    return UnscrambleText(QByteArray(reinterpret_cast<const char *>(kCredit), sizeof kCredit),
                          kSeed1, kSeed2);
}
