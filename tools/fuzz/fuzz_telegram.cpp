// Reading a P1 telegram: ObisValue, ObisPhasePower and HexToText on any text
// stored as mailbox lines. The input's first line is an extra code to look
// up; the whole input is the telegram.
#include "engine/requests.h"
#include "fuzzinput.h"
#include "replies/flatten.h"
#include "replies/numbers.h"
#include "replies/telegram.h"

#include <QStringList>

namespace {

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if ((u | 0x20) >= u'a' && (u | 0x20) <= u'f')
        return (u | 0x20) - u'a' + 10;
    return -1;
}

void CheckHex(const QString &hex)
{
    const QString decoded = HexToText(hex);
    if (hex.size() < 2 || hex.size() % 2 != 0) {
        FUZZ_CHECK(decoded.isEmpty());
        return;
    }
    FUZZ_CHECK(decoded.size() == hex.size() / 2);
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const int hi = HexValue(hex.at(2 * i));
        const int lo = HexValue(hex.at(2 * i + 1));
        FUZZ_CHECK(decoded.at(i).unicode() == (hi < 0 || lo < 0 ? 32 : hi * 16 + lo));
    }
}

void CheckCode(const QStringList &lines, const QString &code)
{
    const QString value = ObisValue(lines, code, false);
    FUZZ_CHECK(ObisValue(lines, code, true) == NumericPart(value));
    FUZZ_CHECK(!value.contains(u')')); // the group ends at the first ")"
    if (FindField(lines, code) < 0)
        FUZZ_CHECK(value.isEmpty());
    CheckHex(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in = DecodeFuzzInput(data, size);
    const QStringList lines = FlattenReply(in.text, ResultCode::RawReply + CallType::Telegram).lines;

    CheckCode(lines, in.text.section(u'\n', 0, 0));
    for (const QLatin1String code : {Obis::MeterId, Obis::GasMeterId, Obis::TextMessage})
        CheckCode(lines, code);
    for (size_t n = 0; n < 3; ++n) {
        CheckCode(lines, Obis::Voltage[n]);
        CheckCode(lines, Obis::Current[n]);
        CheckCode(lines, Obis::ImportPower[n]);
        CheckCode(lines, Obis::ExportPower[n]);
    }

    for (int phase = 0; phase <= 4; ++phase) {
        FUZZ_CHECK(ObisPhasePower(lines, ResultCode::NoAnswer, phase) == u"0");
        const QString power = ObisPhasePower(lines, ResultCode::Telegram, phase);
        bool ok = false;
        (void)ReadLocaleNumber(power, &ok);
        FUZZ_CHECK(ok); // always a number the program can read back
        if (phase == 0 || phase == 4)
            FUZZ_CHECK(power == u"0");
    }

    for (const QString &line : lines)
        CheckHex(line);
    return 0;
}
