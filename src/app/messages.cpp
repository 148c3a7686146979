/*
 * Builds each box on the stack and runs it with exec(), so a call returns only once its box has
 * closed. The object names tell the three kinds of box apart.
 */
#include "app/messages.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace Messages {

bool AskYesNo(QWidget *owner, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TimedNotice(QWidget *owner, const QString &text, int timeoutMs)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Wattwacht"), text, QMessageBox::Ok,
                    owner);
    box.setObjectName(QStringLiteral("NoticeBox"));
    QTimer closer;
    if (timeoutMs > 0) {
        closer.setSingleShot(true);
        // done() ends exec() with the result a click on OK gives. Being declared after box, closer
        // is destroyed first, so its timer cannot fire into a dead box.
        QObject::connect(&closer, &QTimer::timeout, &box, [&box] { box.done(QMessageBox::Ok); });
        closer.start(timeoutMs);
    }
    box.exec();
}

void ErrorReport(QWidget *owner, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Wattwacht"), text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

} // namespace Messages
