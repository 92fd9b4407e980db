// Interlocked operations on 32-bit values: atomic, and a full barrier each, as on Windows.
#pragma once
#include "winnt.h"

#ifdef __cplusplus
extern "C" {
#endif
LONG WINAPI InterlockedIncrement(LONG volatile* Addend);
LONG WINAPI InterlockedDecrement(LONG volatile* Addend);
LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value);
LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);
#ifdef __cplusplus
}
#endif
