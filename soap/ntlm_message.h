// What a log may say of a client that failed to sign in with NTLM: the name it signed in as,
// read from its AUTHENTICATE message (the last of NTLM's three), never anything else of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace soap {

// "DOMAIN\user" (or "user" without a domain) as the NTLM AUTHENTICATE message in `token` names
// them; `token` is the message itself or a Negotiate token that wraps it. Empty when `token`
// holds no such message or its names lie outside it. Characters the log cannot show as text
// become '?'.
std::string NtlmClaimedUser(std::span<const std::uint8_t> token);

// Whether `token` (a server's Negotiate token, or the message itself) holds an NTLM CHALLENGE
// whose target name is empty or lies outside it. A server must name its target to a client that
// asks, as this system's always does; the NTLM mechanism the client signs in with would follow
// the missing name and end the process, so such a challenge is refused before it reaches it.
bool NtlmChallengeLacksTarget(std::span<const std::uint8_t> token);

}  // namespace soap
