#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QTimer>

namespace TestSupport {

QString FixtureDir()
{
    const QByteArray env = qgetenv("WW_FIXTURES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(WW_TEST_FIXTURES);
}

QByteArray Fixture(const QString &type, const QString &file)
{
    QFile f(FixtureDir() + QLatin1Char('/') + type + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s/%s", qPrintable(type), qPrintable(file));
    return f.readAll();
}

bool CommaLocale()
{
    return QLocale().decimalPoint() == QStringLiteral(",");
}

QString Loc(const QString &text)
{
    QString t = text;
    if (CommaLocale())
        t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

struct ModalAnswerer::Impl
{
    QList<QMessageBox::StandardButton> answers;
    QStringList texts, titles;
    int count = 0;
    bool keepTexts = true;
    QTimer timer;
    QPointer<QWidget> last;
};

ModalAnswerer::ModalAnswerer(QList<QMessageBox::StandardButton> answers)
    : d(new Impl)
{
    d->answers = std::move(answers);
    d->timer.setInterval(20);
    QObject::connect(&d->timer, &QTimer::timeout, &d->timer, [this] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == d->last)
            return;
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return;
        d->last = box;
        ++d->count;
        if (d->keepTexts) {
            d->texts << box->text();
            d->titles << box->windowTitle();
        }
        if (!d->answers.isEmpty()) {
            const auto b = d->answers.takeFirst();
            if (QAbstractButton *btn = box->button(b)) {
                btn->click();
                return;
            }
        }
        if (QAbstractButton *esc = box->escapeButton())
            esc->click();
        else
            box->reject();
    });
    d->timer.start();
}

ModalAnswerer::~ModalAnswerer()
{
    delete d;
}

QStringList ModalAnswerer::Texts() const { return d->texts; }
QStringList ModalAnswerer::Titles() const { return d->titles; }
int ModalAnswerer::Count() const { return d->count; }
void ModalAnswerer::KeepTexts(bool keep) { d->keepTexts = keep; }

} // namespace TestSupport
