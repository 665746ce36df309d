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

TEST(NtlmMessageTest, AChallengeLacksItsTargetWhenTheNameIsEmptyOrOutside) {
  // A CHALLENGE of 48 bytes whose target name record is (length, room, offset).
  const auto challenge = [](std::uint8_t length, std::uint8_t offset) {
    std::vector<std::uint8_t> message(48, 0);
    const std::string signature("NTLMSSP", 8);
    std::copy(signature.begin(), signature.end(), message.begin());
    message[8] = 2;
    message[12] = message[14] = length;
    message[16] = offset;
    return message;
  };
  EXPECT_FALSE(NtlmChallengeLacksTarget(challenge(4, 40)));
  EXPECT_TRUE(NtlmChallengeLacksTarget(challenge(0, 40)));
  EXPECT_TRUE(NtlmChallengeLacksTarget(challenge(16, 40)));  // runs past the message
  EXPECT_FALSE(NtlmChallengeLacksTarget(Authenticate("TESTDOM", "alice", true)));
  EXPECT_FALSE(NtlmChallengeLacksTarget({}));
}

}  // namespace
}  // namespace soap
