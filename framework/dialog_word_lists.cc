#include "framework/dialog_word_lists.h"

#include <atomic>
#include <mutex>

namespace {

// Several entries are stems that match inside longer words; the Cyrillic ones are listed in
// both cases because lower-casing may leave capitals unchanged.
constexpr char16_t kBuiltInOpenWords[] =
    u"open;aç;öffnen;abrir;ouvrir;apri;開く;打开;öppna;öppen;откр;Откр;åpen;åpne;insert;otvoriť;"
    u"開啟;열 기;";
constexpr char16_t kBuiltInSaveWords[] =
    u"save;kaydet;speichern;guardar;enregistrer;salva;保存;另存;spara;сохран;Сохран;lagre;"
    u"publish;uložiť;儲存;저 장;";

struct WordLists {
  std::mutex mutex;
  std::atomic<bool> loaded{false};
  std::u16string open = kBuiltInOpenWords;
  std::u16string save = kBuiltInSaveWords;
};

WordLists& TheWordLists() {
  static WordLists lists;
  return lists;
}

void Append(std::u16string& list, const std::vector<std::u16string>& words) {
  for (const std::u16string& word : words) {
    list += word;
    list += u';';
  }
}

}  // namespace

std::u16string OpenDialogWordList() {
  WordLists& lists = TheWordLists();
  const std::lock_guard lock(lists.mutex);
  return lists.open;
}

std::u16string SaveDialogWordList() {
  WordLists& lists = TheWordLists();
  const std::lock_guard lock(lists.mutex);
  return lists.save;
}

bool DialogWordListsLoaded() {
  return TheWordLists().loaded.load(std::memory_order_acquire);
}

bool AppendDialogWordLists(const std::vector<std::u16string>& open_words,
                           const std::vector<std::u16string>& save_words) {
  WordLists& lists = TheWordLists();
  const std::lock_guard lock(lists.mutex);
  if (lists.loaded.load(std::memory_order_relaxed)) return false;
  Append(lists.open, open_words);
  Append(lists.save, save_words);
  lists.loaded.store(true, std::memory_order_release);
  return true;
}

void ResetDialogWordLists() {
  WordLists& lists = TheWordLists();
  const std::lock_guard lock(lists.mutex);
  lists.open = kBuiltInOpenWords;
  lists.save = kBuiltInSaveWords;
  lists.loaded.store(false);
}
