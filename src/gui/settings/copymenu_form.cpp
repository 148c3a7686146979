// The copy menu of the live page's value labels.
#include <QClipboard>
#include <QGuiApplication>

#include "app/mainform.h"
#include "settings/clipboardvalue.h"

void TMainForm::Kopieertekst1Click()
{
    if (PopupLabel)
        QGuiApplication::clipboard()->setText(PopupLabel->text());
}

void TMainForm::KopieerWaarde1Click()
{
    if (PopupLabel)
        QGuiApplication::clipboard()->setText(ValueOnlyText(PopupLabel->text()));
}
