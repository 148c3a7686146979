// A connection that ends with a reset instead of an orderly close.
#pragma once

#include <QtGlobal>

// Linger with a zero time makes the socket's close send a reset.
void SetResetOnClose(qintptr socket);
