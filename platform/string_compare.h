// The shell's order of names.
#pragma once

#include "platform/types.h"

// Compares two terminated strings as the shell orders names: a run of digits compares by the
// number it writes ("file9" before "file10", "007" equal to "7", of any length), everything
// else by code unit without regard to case. -1, 0 or 1 as psz1 orders before, with or after
// psz2; a null string orders before every other.
int StrCmpLogicalW(PCWSTR psz1, PCWSTR psz2);
