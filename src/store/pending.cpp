// Placeholders until the device file lands.
#include "app/mainform.h"

void TMainForm::ReadDevices() {}
void TMainForm::SaveDevices() { SaveParam = false; }
QString TMainForm::DeviceFileName(bool) const { return {}; }
