#include "framework/item_image_object.h"

#include <memory>

#include "framework/hresult_guard.h"
#include "framework/module_state.h"
#include "platform/icons.h"

namespace {

// Writes `text` and its terminator into `buffer` of `size` characters; the buffer stays empty
// when it does not fit.
HRESULT CopyText(const CString& text, LPWSTR buffer, UINT size) {
  if (buffer == nullptr || size == 0) return E_INVALIDARG;
  buffer[0] = u'\0';
  const std::u16string_view view = text.GetString();
  if (view.size() >= size) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  view.copy(buffer, view.size());
  buffer[view.size()] = u'\0';
  return S_OK;
}

class CNSEItemImages final : public IExtractIconW,
                             public IExtractImage2,
                             public IThumbnailProvider,
                             private CModuleComObject {
 public:
  explicit CNSEItemImages(CNSEItem* item) : item_(item) { item_->InternalAddRef(); }

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IExtractIconW) {
      *ppv = static_cast<IExtractIconW*>(this);
    } else if (riid == IID_IExtractImage || riid == IID_IExtractImage2) {
      *ppv = static_cast<IExtractImage2*>(this);
    } else if (riid == IID_IThumbnailProvider) {
      *ppv = static_cast<IThumbnailProvider*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IExtractIconW

  HRESULT GetIconLocation(UINT, PWSTR pszIconFile, UINT cchMax, int* piIndex,
                          UINT* pwFlags) override {
    if (piIndex == nullptr || pwFlags == nullptr) return E_POINTER;
    *piIndex = 0;
    *pwFlags = 0;
    return GuardedCall([&] {
      const CGetIconFileAndIndexEventArgs location = Location();
      switch (location.Kind) {
        case CGetIconFileAndIndexEventArgs::kFileAndIndex:
          *piIndex = location.IconIndex;
          return CopyText(location.IconFile, pszIconFile, cchMax);
        case CGetIconFileAndIndexEventArgs::kOwnIcons:
          *piIndex = location.IconIndex;
          *pwFlags = GIL_NOTFILENAME | GIL_DONTCACHE;
          return CopyText(location.IconFile, pszIconFile, cchMax);
        case CGetIconFileAndIndexEventArgs::kSystemImageList:
          *piIndex = location.IconIndex;
          *pwFlags = GIL_NOTFILENAME;
          return CopyText(CString(u"*"), pszIconFile, cchMax);
        case CGetIconFileAndIndexEventArgs::kNoLocation:
          break;
      }
      if (pszIconFile != nullptr && cchMax != 0) pszIconFile[0] = u'\0';
      return S_FALSE;
    });
  }

  HRESULT Extract(PCWSTR, UINT, HICON* phiconLarge, HICON* phiconSmall, UINT nIconSize) override {
    if (phiconLarge != nullptr) *phiconLarge = nullptr;
    if (phiconSmall != nullptr) *phiconSmall = nullptr;
    return GuardedCall([&] {
      if (Location().Kind != CGetIconFileAndIndexEventArgs::kOwnIcons) return S_FALSE;
      CGetIconsEventArgs icons;
      icons.LargeIconSize = nIconSize & 0xFFFF;
      icons.SmallIconSize = nIconSize >> 16;
      item_->GetIcons(icons);
      if (icons.LargeIcon == nullptr && icons.SmallIcon == nullptr) return S_FALSE;
      // An icon the caller did not ask for is not wanted.
      if (phiconLarge != nullptr) {
        *phiconLarge = icons.LargeIcon;
      } else if (icons.LargeIcon != nullptr) {
        DestroyIcon(icons.LargeIcon);
      }
      if (phiconSmall != nullptr) {
        *phiconSmall = icons.SmallIcon;
      } else if (icons.SmallIcon != nullptr) {
        DestroyIcon(icons.SmallIcon);
      }
      return S_OK;
    });
  }

  // IExtractImage

  HRESULT GetLocation(LPWSTR pszPathBuffer, DWORD cch, DWORD*, const SIZE* prgSize,
                      DWORD dwRecClrDepth, DWORD* pdwFlags) override {
    if (prgSize == nullptr || pdwFlags == nullptr) return E_POINTER;
    return GuardedCall([&] {
      request_.Width = prgSize->cx > 0 ? static_cast<UINT>(prgSize->cx) : 0;
      request_.Height = prgSize->cy > 0 ? static_cast<UINT>(prgSize->cy) : 0;
      request_.ColorDepth = dwRecClrDepth;
      request_.Flags = *pdwFlags;
      CString name;
      item_->GetDisplayName(name);
      if (HRESULT hr = CopyText(name, pszPathBuffer, cch); FAILED(hr)) return hr;
      const bool asynchronous = (*pdwFlags & IEIFLAG_ASYNC) != 0;
      *pdwFlags &= ~IEIFLAG_CACHE;
      if (item_->GetThumbnailCachingPolicy() == CachingPolicy::kCache) *pdwFlags |= IEIFLAG_CACHE;
      return asynchronous ? E_PENDING : S_OK;
    });
  }

  HRESULT Extract(HBITMAP* phBmpThumbnail) override {
    if (phBmpThumbnail == nullptr) return E_POINTER;
    *phBmpThumbnail = nullptr;
    return GuardedCall([&] {
      CGetThumbnailEventArgs args = request_;
      *phBmpThumbnail = item_->GetThumbnail(args);
      return *phBmpThumbnail != nullptr ? S_OK : E_FAIL;
    });
  }

  // IExtractImage2

  HRESULT GetDateStamp(FILETIME* pDateStamp) override {
    if (pDateStamp == nullptr) return E_POINTER;
    return GuardedCall([&] {
      *pDateStamp = item_->GetThumbnailDateTimeStamp().ToFileTime();
      return S_OK;
    });
  }

  // IThumbnailProvider

  HRESULT GetThumbnail(UINT cx, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) override {
    if (phbmp == nullptr || pdwAlpha == nullptr) return E_POINTER;
    *phbmp = nullptr;
    *pdwAlpha = WTSAT_UNKNOWN;
    return GuardedCall([&] {
      CGetThumbnailEventArgs args;
      args.Width = args.Height = cx;
      args.ColorDepth = 32;
      *phbmp = item_->GetThumbnail(args);
      if (*phbmp == nullptr) return E_FAIL;
      *pdwAlpha = WTSAT_ARGB;
      return S_OK;
    });
  }

 private:
  ~CNSEItemImages() override = default;

  CGetIconFileAndIndexEventArgs Location() {
    CGetIconFileAndIndexEventArgs location;
    item_->GetIconFileAndIndex(location);
    // A file location without a file is none.
    if (location.Kind == CGetIconFileAndIndexEventArgs::kFileAndIndex &&
        location.IconFile.IsEmpty()) {
      location.Kind = CGetIconFileAndIndexEventArgs::kNoLocation;
    }
    return location;
  }

  const std::unique_ptr<CNSEItem> item_;  // referenced
  CGetThumbnailEventArgs request_;        // from the last GetLocation
};

}  // namespace

bool IsItemImageInterface(REFIID riid) {
  return riid == IID_IExtractIconW || riid == IID_IExtractImage || riid == IID_IExtractImage2 ||
         riid == IID_IThumbnailProvider;
}

HRESULT CreateItemImageObject(CNSEItem* item, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (item == nullptr) return E_INVALIDARG;
  return GuardedCall([&] {
    ComPtr<IExtractIconW> images;
    images.Attach(new CNSEItemImages(item));
    return images->QueryInterface(riid, ppv);
  });
}
