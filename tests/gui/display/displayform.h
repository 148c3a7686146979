// A started main window for the live display tests: its own data folder,
// the live page shown without reconnecting, one device, and replies put
// into the mailbox as the dispatcher leaves them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "app/mainform.h"

class TAdevice;

// A compact JSON object with its members in the given order; each value is
// written as it stands (numbers bare, strings with their quotes).
QByteArray Json(const QList<QPair<QString, QString>> &members);
// The same object with its members in reverse order.
QByteArray ReversedJson(const QList<QPair<QString, QString>> &members);

class DisplayForm
{
public:
    DisplayForm();
    ~DisplayForm();
    DisplayForm(const DisplayForm &) = delete;
    DisplayForm &operator=(const DisplayForm &) = delete;

    // Creates and shows the window, waits until its start has run and shows
    // the live page without running its show handler.
    bool Start();
    // Adds a device of that product type and selects it.
    TAdevice *AddDevice(const QString &productType, quint32 optie,
                        const QString &ip = QStringLiteral("127.0.0.1"));

    // Flattens a reply into the mailbox under result code `code`.
    void Reply(int code, const QByteArray &body);
    // The recorded basic info of a product type, shown.
    void BasicInfo(const QString &productType);
    // A data reply shown by DisplayData. The poll timer it arms is noted
    // and stopped again, so that no real poll follows.
    void Data(const QByteArray &body);

    bool pollArmed = false;
    int pollInterval = 0;

    TMainForm &form() { return *m_form; }
    TMainForm *operator->() { return m_form.get(); }

private:
    QTemporaryDir m_data;
    std::unique_ptr<TMainForm> m_form;
};
