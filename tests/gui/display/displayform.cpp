/*
 * Runs a main window for the display tests and feeds it replies without going over the network.
 * Reply passes a body through the form's own parser into the mailbox, and BasicInfo and Data then
 * have the form show it. Start has to succeed first, because the other methods use the window it
 * creates.
 */
#include "displayform.h"

#include <QSignalBlocker>
#include <QTest>

#include "engine/mailbox.h"
#include "store/catalogue.h"
#include "store/device.h"
#include "testsupport.h"

QByteArray Json(const QList<QPair<QString, QString>> &members)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QLatin1Char('"') + members.at(i).first + QStringLiteral("\":") + members.at(i).second;
    }
    out += QLatin1Char('}');
    return out.toUtf8();
}

QByteArray ReversedJson(const QList<QPair<QString, QString>> &members)
{
    QList<QPair<QString, QString>> reversed(members.crbegin(), members.crend());
    return Json(reversed);
}

DisplayForm::DisplayForm()
{
    // Set before Start creates the window, so that the form is built with the temporary folder
    // already in place.
    qputenv("WATTWACHT_DATA_DIR", m_data.path().toLocal8Bit());
}

DisplayForm::~DisplayForm()
{
    // The window goes first, while the folder of m_data still exists.
    if (m_form) {
        m_form->close();
        m_form.reset();
    }
}

bool DisplayForm::Start()
{
    m_form = std::make_unique<TMainForm>();
    m_form->WaitRounds = 20;
    m_form->NotifyTimeoutMs = 200;
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get())
        || !QTest::qWaitFor([this] { return !m_form->FirstRun; }, 5000))
        return false;
    const QSignalBlocker quiet(m_form->PageControl1);
    m_form->PageControl1->setCurrentIndex(TMainForm::LivePage);
    return true;
}

TAdevice *DisplayForm::AddDevice(const QString &productType, quint32 optie, const QString &ip)
{
    auto *device = new TAdevice;
    device->PType = productType.toUpper();
    device->PName = productType;
    device->IP = ip;
    device->MAC = QStringLiteral("3c39e7aabbcc");
    device->Optie = optie;
    m_form->AddDeviceItem(device->PName + QStringLiteral(" ") + device->MAC_Net(), device);
    m_form->SelectDeviceQuietly(m_form->DeviceCount() - 1);
    return device;
}

void DisplayForm::Reply(int code, const QByteArray &body)
{
    // The result code travels in the tag: BasicInfo's 1 becomes RawReply + 1, Data's 2 becomes
    // RawReply + 2.
    m_form->ResultMailbox->SetTag(ResultCode::RawReply + code);
    m_form->ParseResponse(QString::fromUtf8(body));
}

void DisplayForm::BasicInfo(const QString &productType)
{
    Reply(1, TestSupport::Fixture(productType, QStringLiteral("device.json")));
    m_form->ShowBasicInfo();
}

void DisplayForm::Data(const QByteArray &body)
{
    Reply(2, body);
    m_form->DisplayData();
    // Read before the timer is stopped, since stopping it would hide whether DisplayData had armed
    // it.
    pollArmed = m_form->Timer1->Enabled();
    pollInterval = m_form->Timer1->interval();
    m_form->Timer1->SetEnabled(false);
}
