// Objects that sit inside others: IObjectWithSite (an object told of its container) and
// IServiceProvider (a container that hands out services, each a GUID naming what is offered
// and an interface to it), with IUnknown_QueryService to ask a site for one.
#pragma once

#include "platform/com.h"

// {FC4801A3-2BA9-11CF-A229-00AA003D7352}
inline constexpr IID IID_IObjectWithSite{
    0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
// {6D5140C1-7436-11CE-8034-00AA006009FA}
inline constexpr IID IID_IServiceProvider{
    0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};

struct IObjectWithSite : IUnknown {
  static constexpr const IID& kIid = IID_IObjectWithSite;

  // Keeps `pUnkSite` (null: none), referenced, releasing the previous one.
  virtual HRESULT SetSite(IUnknown* pUnkSite) = 0;
  // The site queried for riid; *ppvSite null and E_FAIL without a site.
  virtual HRESULT GetSite(REFIID riid, void** ppvSite) = 0;
};

struct IServiceProvider : IUnknown {
  static constexpr const IID& kIid = IID_IServiceProvider;

  // The service `guidService` as interface riid, referenced; *ppvObject null and
  // E_NOINTERFACE (or the service's failure) otherwise.
  virtual HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppvObject) = 0;
};

// Asks `punk`'s IServiceProvider for a service. *ppvOut is cleared on entry; E_FAIL for a null
// object, E_NOINTERFACE when it provides no services, else the provider's answer.
HRESULT IUnknown_QueryService(IUnknown* punk, REFGUID guidService, REFIID riid, void** ppvOut);
