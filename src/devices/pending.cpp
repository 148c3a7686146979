// Placeholders until device management lands.
#include "app/mainform.h"

void TMainForm::BasisInfo(quint32) {}
void TMainForm::ConnectActiveDevice(quint32)
{
    // An index below 0 means that no item is selected; the fourth page then opens, as pages count
    // from 0. With a selection nothing happens, and the argument is unused either way.
    if (ComboBox1->currentIndex() < 0)
        PageControl1->setCurrentIndex(3);
}
bool TMainForm::LocateActiveDevice(bool) { return false; }
void TMainForm::HerBasis(qint32) {}
void TMainForm::ComboBox1Click() {}
void TMainForm::SpeedButton4Click() {}
QString TMainForm::EnteredIPv4() const { return {}; }
void TMainForm::MaskEdit1Change() {}
void TMainForm::Button4Click() {}
void TMainForm::AddFoundDevice() {}
void TMainForm::Button5Click() {}
void TMainForm::Memo1DblClick() {}
QString TMainForm::LocalSubnetPrefix() const { return {}; }
