#include "emulator/json_writer.h"

#include <gtest/gtest.h>

namespace emulator {
namespace {

TEST(JsonQuote, EscapesWhatJsonRequiresAndKeepsEveryCodeUnit) {
  struct Row {
    const char* name;
    std::u16string input;
    std::string expected;
  };
  const Row rows[] = {
      {"plain text", u"report.txt", "\"report.txt\""},
      {"quote and backslash", u"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"short control escapes", u"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other control characters", u"\x01\x1f", "\"\\u0001\\u001f\""},
      {"embedded NUL", std::u16string(u"a\0b", 3), "\"a\\u0000b\""},
      {"accented and CJK text", u"\u00e9\u6587", "\"\xC3\xA9\xE6\x96\x87\""},
      {"surrogate pair", u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
      {"unpaired high surrogate", std::u16string(1, char16_t{0xD83D}), "\"\\ud83d\""},
      {"unpaired low surrogate", std::u16string(u"x") + char16_t{0xDE00}, "\"x\\ude00\""},
      {"high surrogate before a non-surrogate", std::u16string{0xD800, u'a'}, "\"\\ud800a\""},
      {"two high surrogates then a low one", std::u16string{0xD83D, 0xD83D, 0xDE00},
       "\"\\ud83d\xF0\x9F\x98\x80\""},
      {"slash and DEL pass unescaped", u"a/b\x7f", "\"a/b\x7f\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(JsonQuote(row.input), row.expected);
  }
}

TEST(JsonWriter, NestsObjectsAndArraysWithIndentation) {
  JsonWriter json;
  json.BeginObject();
  json.Key("path");
  json.String(u"/docs");
  json.Key("items");
  json.BeginArray();
  json.BeginObject();
  json.Key("folder");
  json.Bool(true);
  json.Key("attributes");
  json.Number(2952790280);
  json.EndObject();
  json.Null();
  json.EndArray();
  json.Key("empty");
  json.BeginArray();
  json.EndArray();
  json.EndObject();
  EXPECT_EQ(json.Finish(),
            "{\n"
            "  \"path\": \"/docs\",\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"folder\": true,\n"
            "      \"attributes\": 2952790280\n"
            "    },\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": []\n"
            "}\n");
}

}  // namespace
}  // namespace emulator
