#include "platform/parse_display_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"

namespace {

class ParseDisplayNameTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetDisplayNameParser(nullptr); }
};

TEST_F(ParseDisplayNameTest, NoNameResolvesWhereTheHostParsesNone) {
  PIDLIST_ABSOLUTE list = reinterpret_cast<PIDLIST_ABSOLUTE>(0x1);
  SFGAOF attributes = 0xFF;
  EXPECT_EQ(SHParseDisplayName(u"Z:\\srv", nullptr, &list, SFGAO_FOLDER, &attributes),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(attributes, 0u);
  EXPECT_EQ(SHParseDisplayName(nullptr, nullptr, &list, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(SHParseDisplayName(u"Z:\\srv", nullptr, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST_F(ParseDisplayNameTest, TheHostsParserAnswersWithTheArgumentsGiven) {
  std::u16string seen_name;
  SFGAOF seen_request = 0;
  platform::SetDisplayNameParser(
      [&](PCWSTR name, IBindCtx*, PIDLIST_ABSOLUTE* list, SFGAOF requested, SFGAOF* attributes) {
        seen_name = name;
        seen_request = requested;
        *list = ILClone(reinterpret_cast<PCIDLIST_ABSOLUTE>(u""));  // the desktop
        if (attributes != nullptr) *attributes = requested & SFGAO_FOLDER;
        return S_OK;
      });
  PIDLIST_ABSOLUTE list = nullptr;
  SFGAOF attributes = 0;
  ASSERT_EQ(SHParseDisplayName(u"Z:\\srv", nullptr, &list, SFGAO_FOLDER | SFGAO_LINK, &attributes),
            S_OK);
  EXPECT_EQ(seen_name, u"Z:\\srv");
  EXPECT_EQ(seen_request, SFGAO_FOLDER | SFGAO_LINK);
  EXPECT_TRUE(ILIsEmpty(list));
  EXPECT_EQ(attributes, SFGAO_FOLDER);
  ILFree(list);
}

}  // namespace
