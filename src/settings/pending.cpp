// Placeholders until the settings page lands.
#include "app/mainform.h"

// The one body here that acts, by calling StopPolling. The empty ones give the handlers a
// definition to link against, and calling them changes nothing.
void TMainForm::InstellingenShow() { StopPolling(); }
void TMainForm::Button1Click() {}
void TMainForm::Button3Click() {}
void TMainForm::Button2Click() {}
void TMainForm::Button6Click() {}
void TMainForm::Button8Click() {}
void TMainForm::CheckListBox1ClickCheck() {}
void TMainForm::NumberBox11Exit() {}
void TMainForm::ComboBox2Change() {}
void TMainForm::LinkLabel1LinkClick() {}
void TMainForm::Kopieertekst1Click() {}
void TMainForm::KopieerWaarde1Click() {}
void TMainForm::WriteDiagnostic(int) {}
