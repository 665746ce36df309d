// CShellColumn: one column of a folder's details view as the framework shows it.
#pragma once

#include "framework/cstring.h"
#include "platform/propsys.h"
#include "platform/shell_types.h"
#include "platform/types.h"

struct CShellColumn {
  // How the framework sorts and formats a column's values.
  enum DataType {
    kString = 0,
    kNumeric = 1,
    kDate = 2,
  };

  int DefaultVisible = 0;  // 1 when shown by default
  int Alignment = 0;       // LVCFMT_LEFT 0, LVCFMT_RIGHT 1, LVCFMT_CENTER 2
  PROPERTYKEY Key{};       // format id and property id
  CString Title;
  DataType Type = kString;
  int Width = 0;
  // The position in the folder's column set; -1 for a column the framework built for a
  // property key outside the set.
  int Index = -1;
  SHCOLSTATEF State = 0;
  CString FormatModifier;
};
