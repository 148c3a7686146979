// Splitting of ";"-separated texts: reply lines, the device file and the
// product catalogue all go through FieldOf.
#pragma once

#include <QString>

// The n-th field (counted from 1) of a ";"-separated text. With blankRule
// set, a ";" directly followed by a blank (code 32) does not separate but
// belongs to the field. Fields come back exactly as they stand.
QString FieldOf(const QString &text, int n, bool blankRule = true);
