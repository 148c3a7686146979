// Every message box of the program goes through here, so that tests can
// answer them (QApplication::activeModalWidget()) and the look stays one.
#pragma once

#include <QString>

class QWidget;

namespace Messages {

// A modal Yes/No question without icon; true for Yes.
bool AskYesNo(QWidget *owner, const QString &title, const QString &text);

// A modal notice titled "Wattwacht" with an information icon and OK, that
// closes by itself after timeoutMs (0: stays until answered).
void TimedNotice(QWidget *owner, const QString &text, int timeoutMs);

// A modal error report with the error's message.
void ErrorReport(QWidget *owner, const QString &text);

} // namespace Messages
