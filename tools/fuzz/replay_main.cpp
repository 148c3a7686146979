// A stand-in for libFuzzer's driver where there is none (gcc builds, ctest):
// every seed of the corpus folder goes to LLVMFuzzerTestOneInput, then a fixed
// series of mutations of them, so that each run covers the same inputs.
//
//   fuzz_replay_<target> [corpus folder] [number of mutations]
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Small, fast and the same everywhere (xorshift64*).
struct Random
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    qsizetype below(qsizetype n) { return n <= 0 ? 0 : qsizetype(next() % uint64_t(n)); }
};

// Pieces that matter to the code under test: JSON punctuation, field and
// line separators, telegram groups, numbers and misread UTF-8.
const char *const Tokens[] = {
    "{", "}", "\"", "\":", ",\"", "\\\"", ";", "; ", ";;", "\r\n", "\r", "\n", "(", ")", "*",
    ".", ",", "-", "0", "255", "256", "4294967296", "1e308", "   ", "  ", "\t", "<br>", "<b>",
    "\\r\\n", "\xC3\xA2\xE2\x82\xAC", "\xE2\x80\x9D", "\xEF\xBB\xBF", "\xFF\xFE", "0-0:96.1.1(",
    "1-0:21.7.0(", "*kW)", "4D65", "HWE-P1;", "192.168.1.40", "5c-2f-af-", "static"};

QByteArray Mutate(QByteArray b, const std::vector<QByteArray> &seeds, Random &r)
{
    const int steps = 1 + int(r.below(6));
    for (int s = 0; s < steps; ++s) {
        const qsizetype at = r.below(b.size() + 1);
        switch (r.below(9)) {
        case 0: // flip a bit
            if (!b.isEmpty()) {
                const qsizetype i = r.below(b.size());
                b[i] = char(b[i] ^ (1 << r.below(8)));
            }
            break;
        case 1: // any byte
            b.insert(at, char(r.below(256)));
            break;
        case 2: // a token
            b.insert(at, Tokens[r.below(qsizetype(std::size(Tokens)))]);
            break;
        case 3: // cut a piece out
            b.remove(at, r.below(64));
            break;
        case 4: { // repeat a piece
            const QByteArray piece = b.mid(at, r.below(32));
            for (qsizetype n = r.below(8); n > 0; --n)
                b.insert(at, piece);
            break;
        }
        case 5: // end early
            b.truncate(at);
            break;
        case 6: { // splice another seed in
            const QByteArray &other = seeds[size_t(r.below(qsizetype(seeds.size())))];
            b.insert(at, other.mid(r.below(other.size()), r.below(128)));
            break;
        }
        case 7: // a flags byte: locale and text encoding
            b.prepend(char(r.below(8)));
            break;
        default: // overwrite a byte with a digit or separator
            if (!b.isEmpty())
                b[r.below(b.size())] = "0123456789.;,\"-"[r.below(15)];
            break;
        }
    }
    if (b.size() > 65536)
        b.truncate(65536);
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(WW_FUZZ_CORPUS);
    const long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 20000;

    std::vector<QByteArray> seeds;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            seeds.push_back(f.readAll());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", qPrintable(folder));
        return 1;
    }
    seeds.emplace_back(); // the empty input

    auto feed = [](const QByteArray &b) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
    };
    for (const QByteArray &seed : seeds)
        feed(seed);
    Random r;
    for (long i = 0; i < mutations; ++i)
        feed(Mutate(seeds[size_t(r.below(qsizetype(seeds.size())))], seeds, r));

    std::printf("%s: %zu seeds and %ld mutations, no failure\n", qPrintable(folder), seeds.size(),
                mutations);
    return 0;
}
