/*
 * Answers message boxes from a repeating timer, which keeps firing inside the event loop of a box
 * that blocks the test. Other modal windows are left alone.
 */
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace TestSupport {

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
        // Keeps a box that is still closing from being answered twice. The pointer clears itself
        // when the box is destroyed, so a new box at the same address is not missed.
        d->last = box;
        ++d->count;
        if (d->keepTexts) {
            d->texts << box->text();
            d->titles << box->windowTitle();
        }
        if (!d->answers.isEmpty()) {
            // The entry is used up even if the box lacks that button; the box is then closed like
            // an unlisted one.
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
