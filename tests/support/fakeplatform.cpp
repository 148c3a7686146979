/*
 * Answers platform questions from values a test has set and notes what was asked, so that a test
 * installs the fake, fills it through the returned pointer and checks the records afterwards.
 */
#include "fakeplatform.h"

namespace TestSupport {

TFakePlatform *TFakePlatform::Install()
{
    auto fake = std::make_unique<TFakePlatform>();
    // Taken before the move, which leaves fake empty; SetPlatform receives the ownership.
    TFakePlatform *raw = fake.get();
    SetPlatform(std::move(fake));
    return raw;
}

void TFakePlatform::AddNeighbour(const QString &address, const QString &mac, bool permanent)
{
    QString dashed = mac.toLower();
    dashed.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (!dashed.contains(QLatin1Char('-'))) {
        // Works from the back so earlier positions stay valid: twelve digits get dashes at 10, 8,
        // 6, 4 and 2.
        for (qsizetype at = dashed.size() - 2; at > 0; at -= 2)
            dashed.insert(at, QLatin1Char('-'));
    }
    neighbours.append({address, dashed, permanent, QStringLiteral("lo")});
}

void TFakePlatform::SweepSubnet(const QString &prefix)
{
    sweptPrefixes.append(prefix);
    if (onSweep)
        onSweep(prefix);
}

QString TFakePlatform::NeighbourTable()
{
    ++tableReads;
    if (rawNeighbourTable)
        return *rawNeighbourTable;
    return ArpListing(ownIPv4, neighbours);
}

bool TFakePlatform::FileInUse(const QString &path)
{
    inUseAsked.append(path);
    auto it = inUse.find(path);
    if (it == inUse.end() || it.value() <= 0)
        return false;
    // Each ask uses up one count: with 2 set, two asks say true and the third false.
    --it.value();
    return true;
}

} // namespace TestSupport
