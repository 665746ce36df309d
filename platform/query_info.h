// IQueryInfo: the text the shell shows in an item's tooltip, asked of the item's folder through
// GetUIObjectOf. Its real IID and Windows' method order.
#pragma once

#include "platform/com.h"
#include "platform/types.h"

// GetInfoTip's flags. The shell asks with QITIPF_DEFAULT when it shows a tooltip.
inline constexpr DWORD QITIPF_DEFAULT = 0x00000000;
inline constexpr DWORD QITIPF_USENAME = 0x00000001;
inline constexpr DWORD QITIPF_LINKNOTARGET = 0x00000002;
inline constexpr DWORD QITIPF_LINKUSETARGET = 0x00000004;
inline constexpr DWORD QITIPF_USESLOWTIP = 0x00000008;
inline constexpr DWORD QITIPF_SINGLELINE = 0x00000010;

// GetInfoFlags' answers.
inline constexpr DWORD QIF_CACHED = 0x00000001;
inline constexpr DWORD QIF_DONTEXPANDFOLDER = 0x00000002;

// {00021500-0000-0000-C000-000000000046}
inline constexpr IID IID_IQueryInfo{
    0x00021500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IQueryInfo : IUnknown {
  static constexpr const IID& kIid = IID_IQueryInfo;

  // The tip in *ppwszTip, from CoTaskMemAlloc and the caller's to free; null on failure.
  virtual HRESULT GetInfoTip(DWORD dwFlags, PWSTR* ppwszTip) = 0;
  // The QIF_ flags that describe the tip.
  virtual HRESULT GetInfoFlags(DWORD* pdwFlags) = 0;
};
