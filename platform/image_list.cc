#include "platform/image_list.h"

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/icon_theme.h"

namespace {

// The icon names of the list's entries, in index order; entries are never removed.
struct SystemImages {
  std::mutex mutex;
  std::vector<std::string> names;
};

SystemImages& Images() {
  static auto* images = new SystemImages;  // lives as long as any list handed out
  return *images;
}

class SystemImageList final : public platform::ComObject<IImageList> {
 public:
  explicit SystemImageList(int size) : size_(size) {}

  // IImageList

  HRESULT GetIcon(int i, UINT, HICON* picon) override {
    if (picon == nullptr) return E_POINTER;
    *picon = nullptr;
    std::string name;
    {
      SystemImages& images = Images();
      std::lock_guard lock(images.mutex);
      if (i < 0 || static_cast<std::size_t>(i) >= images.names.size()) return E_INVALIDARG;
      name = images.names[i];
    }
    *picon = platform::LoadThemeIcon(name, size_);
    return *picon != nullptr ? S_OK : E_FAIL;
  }
  HRESULT GetIconSize(int* cx, int* cy) override {
    if (cx == nullptr || cy == nullptr) return E_POINTER;
    *cx = *cy = size_;
    return S_OK;
  }
  HRESULT GetImageCount(int* pi) override {
    if (pi == nullptr) return E_POINTER;
    SystemImages& images = Images();
    std::lock_guard lock(images.mutex);
    *pi = static_cast<int>(images.names.size());
    return S_OK;
  }

 private:
  ~SystemImageList() override = default;

  const int size_;
};

}  // namespace

HRESULT SHGetImageList(int iImageList, REFIID riid, void** ppvObj) {
  if (ppvObj == nullptr) return E_POINTER;
  *ppvObj = nullptr;
  constexpr int kSizes[] = {32, 16, 48, 16, 256};  // by SHIL_ kind
  if (iImageList < SHIL_LARGE || iImageList > SHIL_JUMBO) return E_INVALIDARG;
  auto* list = new (std::nothrow) SystemImageList(kSizes[iImageList]);
  if (list == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = list->QueryInterface(riid, ppvObj);
  list->Release();
  return hr;
}

namespace platform {

int SystemImageIndex(std::string_view icon_name) {
  if (!HasThemeIcon(icon_name)) return -1;
  SystemImages& images = Images();
  std::lock_guard lock(images.mutex);
  for (std::size_t i = 0; i < images.names.size(); ++i) {
    if (images.names[i] == icon_name) return static_cast<int>(i);
  }
  images.names.emplace_back(icon_name);
  return static_cast<int>(images.names.size() - 1);
}

}  // namespace platform
