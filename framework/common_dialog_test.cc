#include "framework/common_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/dialog_word_lists.h"
#include "platform/text.h"

namespace {

class CommonDialogTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetDialogWordLists(); }
};

TEST_F(CommonDialogTest, ATitleIsClassifiedByTheFirstListWithAWordInIt) {
  struct Row {
    const char* name;
    std::u16string title;
    DialogKind kind;
  };
  const Row rows[] = {
      {"Open, lower-cased", u"Open", kOpenDialog},
      {"Save As", u"Save As", kSaveDialog},
      {"neither", u"Select a file", kUnclassifiedDialog},
      {"French save", u"Enregistrer sous", kSaveDialog},
      {"German open, its capital lowered", u"Datei Öffnen", kOpenDialog},
      {"Russian open by its capitalised stem", u"Открыть файл", kOpenDialog},
      {"Russian save by its stem", u"Сохранить как", kSaveDialog},
      {"Korean open with its space", u"열 기", kOpenDialog},
      {"an open word wins over a save word", u"Open or save", kOpenDialog},
      {"only spaces", std::u16string(40, u' '), kUnclassifiedDialog},
      {"10,000 characters without a word", std::u16string(10000, u'x'), kUnclassifiedDialog},
      {"empty", u"", kUnclassifiedDialog},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClassifyDialogTitle(row.title), row.kind);
  }
}

TEST_F(CommonDialogTest, ServiceWordsCountButEmptyEntriesAndUnendedTextDoNot) {
  ASSERT_TRUE(AppendDialogWordLists({u"", u"abrir", u"abrir"}, {u"sichern", u""}));
  EXPECT_FALSE(AppendDialogWordLists({u"again"}, {})) << "appended once per process";
  EXPECT_TRUE(OpenDialogWordList().ends_with(u"열 기;;abrir;abrir;"));
  EXPECT_EQ(ClassifyDialogTitle(u"Abrir archivo"), kOpenDialog);
  EXPECT_EQ(ClassifyDialogTitle(u"Datei sichern"), kSaveDialog);
  EXPECT_EQ(ClassifyDialogTitle(u"Select a file"), kUnclassifiedDialog)
      << "an empty entry is in every title, so it is no entry";
}

TEST_F(CommonDialogTest, AWindowWithoutACommonDialogBrowserIsNoCommonDialog) {
  HWND window = CreateWindowExW(0, u"STATIC", u"Open", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  EXPECT_EQ(ClassifyViewHost(window), kNotACommonDialog);
  EXPECT_EQ(ClassifyViewHost(nullptr), kNotACommonDialog);
  DestroyWindow(window);
}

}  // namespace
