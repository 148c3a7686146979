// Placeholders until the start readings page lands.
#include "app/mainform.h"

// Of the methods here this one alone does something, namely call StopPolling; the rest return
// without touching their arguments or the form.
void TMainForm::TabSheet2Show() { StopPolling(); }
void TMainForm::SpeedButton1Click(TSpeedButton *) {}
void TMainForm::TakeCurrentReadings(int) {}
void TMainForm::NumberBox1ChangeValue() {}
void TMainForm::NumberBox1Exit(TNumberBox *) {}
void TMainForm::Button7Click() {}
void TMainForm::Label32Click(TLabel *) {}
void TMainForm::ShowSlotDate(TLabel *) {}
void TMainForm::StampSlotDate(TLabel *) {}
void TMainForm::DateDialogClosed(quint32) {}
