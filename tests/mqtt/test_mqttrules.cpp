// The rules the messages and settings keep to: what Home Assistant makes of
// the value template (rendered by Jinja, as Home Assistant does), how long a
// value lasts there, the topic's length limit, and a password in the file.
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "mqtt/messages.h"
#include "mqtt/settings.h"

using namespace Mqtt;

namespace {

// Checks the MQTT rules through the functions that apply them: SettingsProblem on prefixes of
// various lengths, LoadSettings on a file with a password in it, ExpireAfterSeconds on a range of
// intervals, and the text ValueTemplate gives for one sensor. Where a test has a function ending
// in _data, Qt Test runs it first and then calls the test once for each row. The template test
// leaves the rendering to a Python process and then applies the reading rule itself.
const Sensor &SensorNamed(const char *key)
{
    for (const Sensor &s : Sensors())
        if (qstrcmp(s.key, key) == 0)
            return s;
    // qFatal ends the program, so a mistyped key stops here and no reference to a missing sensor
    // is returned.
    qFatal("no sensor %s", key);
}

} // namespace

class TestMqttRules : public QObject
{
    Q_OBJECT
private slots:
    void settingsProblems_data();
    void settingsProblems();
    void passwordInFileNoticed();
    void expireAfter_data();
    void expireAfter();
    void valueTemplateAsHomeAssistantReadsIt_data();
    void valueTemplateAsHomeAssistantReadsIt();
};

void TestMqttRules::settingsProblems_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("discoveryPrefix");
    QTest::addColumn<QString>("problem"); // "" : none
    // One byte per letter, so this prefix fills exactly what the tail leaves of the limit, and one
    // letter more is too many.
    const QString longest = QString(MaxTopicBytes - TopicTailBytes, QLatin1Char('p'));
    QTest::newRow("defaults") << "wattwacht" << "homeassistant" << "";
    QTest::newRow("longest prefix") << longest << "homeassistant" << "";
    QTest::newRow("prefix too long") << longest + QLatin1Char('p') << "homeassistant"
                                     << "topic-voorvoegsel is te lang";
    // Bytes count, not characters: "é" takes two.
    QTest::newRow("prefix too long in bytes")
        << QString(longest.size() / 2 + 1, QChar(0xe9)) << "homeassistant"
        << "topic-voorvoegsel is te lang";
    QTest::newRow("discovery prefix too long") << "wattwacht" << longest + QLatin1Char('h')
                                               << "discovery-voorvoegsel is te lang";
}

void TestMqttRules::settingsProblems()
{
    QFETCH(QString, prefix);
    QFETCH(QString, discoveryPrefix);
    QFETCH(QString, problem);
    Settings s;
    // Enabled and with a host, so that the outcome of a row rests on its two prefixes.
    s.enabled = true;
    s.host = QStringLiteral("broker.lan");
    s.prefix = prefix;
    s.discoveryPrefix = discoveryPrefix;
    const QString said = SettingsProblem(s);
    // The empty case needs its own branch, because contains() with an empty text is true for
    // whatever was said.
    if (problem.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(problem), qPrintable(said));
}

void TestMqttRules::passwordInFileNoticed()
{
    QTemporaryDir dir;
    const QString name = LinksFileName(dir.path());
    {
        // The inner scope ends before the file is opened again, as QSettings writes its pending
        // changes at the latest when it is destroyed.
        QSettings file(name, QSettings::IniFormat);
        SaveSettings(file, Settings{});
        // Freshly saved settings leave no password, so the true further on comes from the key
        // added next.
        QCOMPARE(LoadSettings(file).passwordInFile, false);
        file.setValue(QStringLiteral("mqtt/password"), QStringLiteral("geheim"));
    }
    QSettings file(name, QSettings::IniFormat);
    const Settings s = LoadSettings(file);
    QVERIFY(s.passwordInFile);
    QVERIFY(PasswordInFileText().contains(QStringLiteral("wwkoppelingen.ini")));
    QVERIFY(!PasswordInFileText().contains(QStringLiteral("geheim")));
}

void TestMqttRules::expireAfter_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("seconds");
    QTest::newRow("fastest") << 500 << 60;
    QTest::newRow("default") << 2000 << 60;
    // The rows fit three intervals rounded up, with 60 as the least: 3 x 20001 ms is 60.003 s,
    // which gives 61.
    QTest::newRow("just over a minute") << 20001 << 61;
    QTest::newRow("slowest") << 90000 << 270;
}

void TestMqttRules::expireAfter()
{
    QFETCH(int, intervalMs);
    QFETCH(int, seconds);
    QCOMPARE(ExpireAfterSeconds(intervalMs), seconds);
}

// The value template rendered by Jinja (as Home Assistant does, in its
// sandbox) and read by Home Assistant's rule for a sensor's state: the text
// "None" makes it unknown, an empty text keeps the old value, anything else
// is the new value.
void TestMqttRules::valueTemplateAsHomeAssistantReadsIt_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("shown"); // "unknown", or the number as text
    QTest::newRow("present") << QByteArray(R"({"power_w":-543.5,"time":"x"})") << "-543.5";
    // Zero counts as false in Jinja, so a template that only tested for truth would lose this
    // value.
    QTest::newRow("zero is a value") << QByteArray(R"({"power_w":0,"time":"x"})") << "0";
    QTest::newRow("missing") << QByteArray(R"({"gas_m3":1.5,"time":"x"})") << "unknown";
}

void TestMqttRules::valueTemplateAsHomeAssistantReadsIt()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, shown);
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess p;
    // After -c the template is argv[1] and the state argv[2]. No shell comes between, so their
    // quotes and braces arrive unchanged.
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import json, sys\n"
                                    "from jinja2.sandbox import ImmutableSandboxedEnvironment\n"
                                    "t = ImmutableSandboxedEnvironment().from_string(sys.argv[1])\n"
                                    "sys.stdout.write(str(t.render(value_json=json.loads(sys.argv[2]))))\n"),
                     ValueTemplate(SensorNamed("power_w")), QString::fromUtf8(state)});
    QVERIFY2(p.waitForFinished(30000) && p.exitCode() == 0,
             qPrintable(QStringLiteral("python3 with jinja2 (Debian package python3-jinja2): ")
                        + QString::fromUtf8(p.readAllStandardError())));
    // sys.stdout.write adds no newline, so the text can be compared with "None" exactly.
    const QString rendered = QString::fromUtf8(p.readAllStandardOutput());
    QString seen;
    if (rendered == QStringLiteral("None"))
        seen = QStringLiteral("unknown");
    else if (rendered.isEmpty())
        seen = QStringLiteral("the last value");
    else {
        bool ok = false;
        const double v = rendered.toDouble(&ok);
        // Going through a number evens out the notation: 0.0 and 0 both become "0".
        seen = ok ? QString::number(v) : QStringLiteral("not a number: ") + rendered;
    }
    QCOMPARE(seen, shown);
}

QTEST_GUILESS_MAIN(TestMqttRules)
#include "test_mqttrules.moc"
