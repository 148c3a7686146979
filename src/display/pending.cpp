// Placeholders until the live display lands.
#include "app/mainform.h"

void TMainForm::ResetDisplay() {}
// The result timer's handler calls this for tag 1, and DisplayData and ShowPhaseDetails for tags 2
// and 3. The empty bodies draw nothing, while the handler's own steps around them, such as
// UpdatePollTimer, still run.
void TMainForm::ShowBasicInfo() {}
bool TMainForm::BindLabelField(TLabel *, int) { return false; }
void TMainForm::DisplayData() {}
double TMainForm::FieldNumber(int, int) const { return 0; }
void TMainForm::ShowPower(TLabel *, int, bool) {}
void TMainForm::ShowReading(TLabel *, int, int, const QString &) {}
QString TMainForm::NetText(int, int, int) const { return {}; }
void TMainForm::ShowTotals() {}
double TMainForm::MiniValue(int) const { return 0; }
void TMainForm::ShowFieldValue(TLabel *, const QString &, const QString &) {}
void TMainForm::ShowPowerFactor(TLabel *, const QString &, const QString &, const QString &) {}
void TMainForm::ShowPhaseDetails() {}
