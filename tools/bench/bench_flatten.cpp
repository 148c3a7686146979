// How fast replies are flattened: FlattenReply on the recorded P1 data reply
// and telegram, beside nlohmann-json parsing the same data reply. The fair
// pair is bytes in, key;value lines out: the reply's UTF-8 bytes decoded and
// flattened, against the bytes parsed into a document whose top-level
// members are walked into the same lines.
#include "replies/flatten.h"
#include "engine/requests.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

namespace {

QByteArray Fixture(const char *name)
{
    QFile f(QStringLiteral(WW_FIXTURES "/HWE-P1/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "missing fixture %s\n", name);
        std::exit(1);
    }
    return f.readAll();
}

const QByteArray &DataReply()
{
    static const QByteArray bytes = Fixture("data.json");
    return bytes;
}

const QByteArray &Telegram()
{
    static const QByteArray bytes = Fixture("telegram.txt");
    return bytes;
}

// The lines FlattenReply gives for a flat object, built from the document.
QStringList LinesOf(const nlohmann::json &doc)
{
    QStringList lines;
    lines.reserve(qsizetype(doc.size()));
    for (const auto &[key, value] : doc.items()) {
        const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        lines.append(QString::fromStdString(key) + QLatin1Char(';') + QString::fromStdString(text));
    }
    return lines;
}

void FlattenP1Data(benchmark::State &state)
{
    const QString text = QString::fromUtf8(DataReply());
    for (auto _ : state) {
        FlatReply flat = FlattenReply(text, ResultCode::RawReply + CallType::Data);
        benchmark::DoNotOptimize(flat);
    }
    state.SetBytesProcessed(state.iterations() * DataReply().size());
}

void FlattenP1DataFromBytes(benchmark::State &state)
{
    for (auto _ : state) {
        FlatReply flat = FlattenReply(QString::fromUtf8(DataReply()), ResultCode::RawReply + CallType::Data);
        benchmark::DoNotOptimize(flat);
    }
    state.SetBytesProcessed(state.iterations() * DataReply().size());
}

void NlohmannP1DataParse(benchmark::State &state)
{
    const std::string text = DataReply().toStdString();
    for (auto _ : state) {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

void NlohmannP1DataLines(benchmark::State &state)
{
    const std::string text = DataReply().toStdString();
    for (auto _ : state) {
        QStringList lines = LinesOf(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

void FlattenTelegram(benchmark::State &state)
{
    const QString text = QString::fromUtf8(Telegram());
    for (auto _ : state) {
        FlatReply flat = FlattenReply(text, ResultCode::RawReply + CallType::Telegram);
        benchmark::DoNotOptimize(flat);
    }
    state.SetBytesProcessed(state.iterations() * Telegram().size());
}

void FlattenTelegramFromBytes(benchmark::State &state)
{
    for (auto _ : state) {
        FlatReply flat = FlattenReply(QString::fromUtf8(Telegram()), ResultCode::RawReply + CallType::Telegram);
        benchmark::DoNotOptimize(flat);
    }
    state.SetBytesProcessed(state.iterations() * Telegram().size());
}

// Both sides see the same members, or the comparison means nothing: every
// top-level member with a plain value has its line in the flattened reply.
// (nlohmann-json keeps its members sorted and writes numbers its own way.)
bool SameMembers()
{
    const QStringList ours = FlattenReply(QString::fromUtf8(DataReply()), ResultCode::RawReply + CallType::Data).lines;
    const nlohmann::json doc = nlohmann::json::parse(DataReply().toStdString());
    for (const auto &[key, value] : doc.items()) {
        if (!value.is_primitive())
            continue;
        const QString line = LinesOf(nlohmann::json{{key, value}}).constFirst();
        const QString prefix = line.left(line.indexOf(QLatin1Char(';')) + 1);
        const bool found = value.is_number_float()
                               ? ours.indexOf(QRegularExpression(
                                     QRegularExpression::anchoredPattern(
                                         QRegularExpression::escape(prefix) + u"[-0-9.]+"_s)))
                                     >= 0
                               : ours.contains(line);
        if (!found) {
            std::fprintf(stderr, "FlattenReply misses %s\n", qPrintable(line));
            return false;
        }
    }
    return true;
}

} // namespace

BENCHMARK(FlattenP1Data);
BENCHMARK(FlattenP1DataFromBytes);
BENCHMARK(NlohmannP1DataParse);
BENCHMARK(NlohmannP1DataLines);
BENCHMARK(FlattenTelegram);
BENCHMARK(FlattenTelegramFromBytes);

int main(int argc, char **argv)
{
    if (!SameMembers())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
