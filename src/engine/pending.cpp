// Placeholder until the PUT client lands.
#include "app/mainform.h"

bool TMainForm::Putstate(const QString &, const QString &, bool) { return false; }
