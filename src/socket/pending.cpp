// Placeholders until the socket page lands.
#include "app/mainform.h"

// Calls StopPolling, while the other bodies here are empty and leave the form as it is.
void TMainForm::TabSheet1Show() { StopPolling(); }
void TMainForm::TimerState() {}
void TMainForm::ShowSocketState() {}
void TMainForm::UpdateSocketImage() {}
void TMainForm::ToggleSwitch1Click(TToggleSwitch *) {}
void TMainForm::TrackBar1Change() {}
void TMainForm::TrackBartimerTimer() {}
void TMainForm::ShowBrightness() {}
