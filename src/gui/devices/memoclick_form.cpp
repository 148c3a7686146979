// Memo1 is a plain text edit, which has no double-click signal: a filter on
// its viewport passes the double click on, once the edit has selected the
// word under the mouse.
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

#include "app/mainform.h"

namespace {

const QString FilterName = QStringLiteral("Memo1DblClickFilter");

class TMemoDoubleClick final : public QObject
{
public:
    TMemoDoubleClick(TMainForm *form, QObject *parent)
        : QObject(parent)
        , m_form(form)
    {
        setObjectName(FilterName);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && m_form) {
            QPointer<TMainForm> form = m_form;
            QMetaObject::invokeMethod(
                m_form, [form] { if (form) form->Memo1DblClick(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<TMainForm> m_form;
};

} // namespace

void TMainForm::ConnectMemo1DblClick()
{
    if (Memo1->findChild<QObject *>(FilterName, Qt::FindDirectChildrenOnly))
        return;
    Memo1->viewport()->installEventFilter(new TMemoDoubleClick(this, Memo1));
}
