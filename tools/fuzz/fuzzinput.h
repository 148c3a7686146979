// What every fuzz target shares: turning the fuzzer's bytes into text under a
// chosen locale, and a check that fails loudly when a promise of the code
// under test is broken.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise: printed and aborted, which libFuzzer and the replay
// runner both report as a crash with the input that caused it.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__,     \
                         __LINE__);                                                       \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

struct FuzzInput
{
    QByteArray bytes; // the input without its flags byte
    QString text;     // bytes as text, decoded as the flags say
    bool commaLocale = true;
};

// An input that begins with a byte below 8 uses it as flags: bit 0 picks the
// point locale (en_US) instead of the comma locale (nl_NL), bits 1 and 2 how
// the rest becomes text (0 UTF-8, 1 Latin-1, 2 or 3 raw UTF-16, so lone
// surrogates get through). Any other input is UTF-8 under the comma locale,
// so that recorded replies serve as seeds just as they are.
inline FuzzInput DecodeFuzzInput(const uint8_t *data, size_t size)
{
    FuzzInput in;
    unsigned flags = 0;
    if (size > 0 && data[0] < 8) {
        flags = data[0];
        ++data;
        --size;
    }
    in.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    in.commaLocale = (flags & 1u) == 0;
    switch ((flags >> 1) & 3u) {
    case 0:
        in.text = QString::fromUtf8(in.bytes);
        break;
    case 1:
        in.text = QString::fromLatin1(in.bytes);
        break;
    default:
        in.text = QString(reinterpret_cast<const QChar *>(in.bytes.constData()),
                          in.bytes.size() / 2);
        break;
    }

    static int current = -1;
    if (current != int(in.commaLocale)) {
        current = int(in.commaLocale);
        QLocale::setDefault(in.commaLocale ? QLocale(QLocale::Dutch, QLocale::Netherlands)
                                           : QLocale(QLocale::English, QLocale::UnitedStates));
    }
    return in;
}
