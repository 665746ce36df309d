#include "soap/ntlm_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace soap {
namespace {

// An AUTHENTICATE message naming `domain` and `user`, each in UTF-16 or OEM as `unicode` says,
// behind `prefix` (the bytes of a Negotiate token that wraps it).
std::vector<std::uint8_t> Authenticate(const std::string& domain, const std::string& user,
                                       bool unicode, std::vector<std::uint8_t> prefix = {}) {
  std::vector<std::uint8_t> message(64, 0);
  const std::string signature("NTLMSSP", 8);
  std::copy(signature.begin(), signature.end(), message.begin());
  message[8] = 3;
  message[60] = unicode ? 1 : 0;
  const auto add = [&](std::size_t record, const std::string& text) {
    const std::size_t offset = message.size();
    for (char c : text) {
      message.push_back(static_cast<std::uint8_t>(c));
      if (unicode) message.push_back(0);
    }
    const std::size_t length = message.size() - offset;
    message[record] = message[record + 2] = static_cast<std::uint8_t>(length);
    message[record + 4] = static_cast<std::uint8_t>(offset);
  };
  add(28, domain);
  add(36, user);
  prefix.insert(prefix.end(), message.begin(), message.end());
  return prefix;
}

TEST(NtlmMessageTest, NamesTheUserAnAuthenticateMessageSignsInAs) {
  EXPECT_EQ(NtlmClaimedUser(Authenticate("TESTDOM", "alice", true)), "TESTDOM\\alice");
  EXPECT_EQ(NtlmClaimedUser(Authenticate("TESTDOM", "alice", false, {0xa1, 0x81, 0x9c})),
            "TESTDOM\\alice");
  EXPECT_EQ(NtlmClaimedUser(Authenticate("", "bob", true)), "bob");
  EXPECT_EQ(NtlmClaimedUser(Authenticate("D", "line\nbreak", false)), "D\\line?break");
}

TEST(NtlmMessageTest, NamesNobodyWhereTheMessageDoesNot) {
  std::vector<std::uint8_t> negotiate = Authenticate("D", "u", true);
  negotiate[8] = 1;  // the first message, which names no user
  std::vector<std::uint8_t> outside = Authenticate("D", "u", true);
  outside[40] = 0xf0;  // the user's offset beyond the end
  const std::vector<std::uint8_t> whole = Authenticate("D", "u", true);
  const std::vector<std::vector<std::uint8_t>> tokens = {
      {}, negotiate, outside, Authenticate("D", "", true), {whole.begin(), whole.begin() + 63}};
  for (const std::vector<std::uint8_t>& token : tokens) {
    EXPECT_EQ(NtlmClaimedUser(token), "") << token.size();
  }
}

TEST(NtlmMessageTest, AChallengeLacksWhatIsEmptyOrOutsideIt) {
  // A CHALLENGE of 64 bytes with its target name record and its target information record, each
  // (length, room, offset).
  const auto challenge = [](std::uint8_t name, std::uint8_t name_at, std::uint8_t info,
                            std::uint8_t info_at) {
    std::vector<std::uint8_t> message(64, 0);
    const std::string signature("NTLMSSP", 8);
    std::copy(signature.begin(), signature.end(), message.begin());
    message[8] = 2;
    message[12] = message[14] = name;
    message[16] = name_at;
    message[40] = message[42] = info;
    message[44] = info_at;
    return message;
  };
  const struct Row {
    const char* name;
    std::vector<std::uint8_t> token;
    std::string_view missing;
  } rows[] = {
      {"whole", challenge(4, 48, 8, 52), ""},
      {"an empty target name", challenge(0, 48, 8, 52), "names no target"},
      {"a target name past the end", challenge(32, 48, 8, 52), "names no target"},
      {"empty target information", challenge(4, 48, 0, 52), "carries no target information"},
      {"target information past the end", challenge(4, 48, 32, 52),
       "carries no target information"},
      {"an AUTHENTICATE message", Authenticate("TESTDOM", "alice", true), ""},
      {"nothing", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MissingFromNtlmChallenge(row.token), row.missing);
  }
}

}  // namespace
}  // namespace soap
