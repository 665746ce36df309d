// What a log may say of a client that failed to sign in with NTLM: the name it signed in as,
// read from its AUTHENTICATE message (the last of NTLM's three), never anything else of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace soap {

// "DOMAIN\user" (or "user" without a domain) as the NTLM AUTHENTICATE message in `token` names
// them; `token` is the message itself or a Negotiate token that wraps it. Empty when `token`
// holds no such message or its names lie outside it. Characters the log cannot show as text
// become '?'.
std::string NtlmClaimedUser(std::span<const std::uint8_t> token);

// What an NTLM CHALLENGE in `token` (a server's Negotiate token, or the message itself) lacks:
// "names no target" when its target name is empty or lies outside it, "carries no target
// information" when its target information does; empty for any other token. A server must give
// both to a client that asks for them, as this system's always does; the NTLM mechanism the
// client signs in with would follow the missing name, or take a negative size for the missing
// information, and end the process, so such a challenge is refused before it reaches it.
std::string_view MissingFromNtlmChallenge(std::span<const std::uint8_t> token);

}  // namespace soap
