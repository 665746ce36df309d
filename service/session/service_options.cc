/*
 * Turns the command line into the options and listener settings a service starts with. The
 * constructor binds each option to a field, so parsing writes straight into the object, and the
 * validators turn away bad numbers as they are read. Options() then checks what was kept as plain
 * text, the security mode and the drop accounts, and hands out a finished copy. ListenerSettingsOf
 * later joins the parsed listen address to the limits. Parsing has to come before Options(), which
 * otherwise sees only the defaults.
 */
#include "service/session/service_options.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/text.h"
#include "soap/endpoint_address.h"

namespace service {
namespace {

// An option giving one of the listener's time limits in seconds.
void AddSeconds(CLI::App& app, const std::string& name, std::chrono::milliseconds& limit,
                const std::string& what) {
  // Read while the option is being registered, so the help shows the field's initial value: 1500
  // ms is shown as 1.5.
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", static_cast<double>(limit.count()) / 1000);
  app.add_option_function<double>(
         name,
         [&limit](double seconds) {
           // Fractions of a millisecond are cut off: 2.5 gives 2500 ms, 0.0015 gives 1 ms. The
           // validator's lower bound of 0.001 keeps the result from becoming 0, and its upper
           // bound keeps the cast far inside 64 bits.
           limit = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
         },
         what + "; " + shown + " by default")
      ->type_name("SECONDS")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // strtod stops at the first character it cannot use, so the whole text counts only if
            // `end` reaches the terminator: "5s" stops at the s, and an empty text leaves `end` at
            // the start. "nan" fails both comparisons and "inf" the upper one.
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            if (end != text.c_str() && *end == '\0' && seconds >= 0.001 && seconds <= 1e7) return {};
            return "takes seconds from 0.001 to 10000000, not \"" + text + "\"";
          },
          ""));
}

// An option giving one of the listener's counts.
template <typename Count>
void AddCount(CLI::App& app, const std::string& name, Count& limit, const std::string& what,
              const std::string& shown_default = {}) {
  // `limit` is bound by reference and must outlive the parse; its value at this moment is the
  // default the help shows, unless `shown_default` words it differently.
  app.add_option(name, limit,
                 what + "; " + (shown_default.empty() ? std::to_string(limit) : shown_default) +
                     " by default")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // Parsing into Count itself makes the type's own range the upper limit: a value too
            // large for it sets `error`. "12k" stops before the end, a leading plus or space is
            // not accepted, and 0 fails the last test.
            Count count = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
            if (error == std::errc() && end == text.data() + text.size() && count > 0) return {};
            return "takes a whole number from 1 to " +
                   std::to_string(std::numeric_limits<Count>::max()) + ", not \"" + text + "\"";
          },
          ""));
}

}  // namespace

ServiceCommandLine::ServiceCommandLine()
    : program_("tarn-data-source-service", "--workspace DIR [OPTION]...",
               "Serves the workspace folder DIR to the shell namespace over net.tcp until SIGINT "
               "or SIGTERM. Prints \"listening on URL\" once clients can connect, and logs one "
               "line per call on standard error.") {
  // The options below hold references into this object, so it must stay in place until parsing is
  // done.
  CLI::App& app = program_.app();
  app.add_option("--workspace", options_.workspace,
                 "the folder to serve; its metadata lives in DIR/.tarn/metadata.sqlite")
      ->type_name("DIR");
  app.add_option("--listen", options_.listen,
                 "where to listen: net.tcp://HOST:PORT/PATH with a host of this machine "
                 "(\"localhost\" listens on 127.0.0.1) and a port of 0 for a free one; by "
                 "default " +
                     std::string(kDefaultListenAddress))
      ->type_name("URL");
  // Kept as text here; Options() checks the word and turns it into a SecurityMode.
  app.add_option("--security", security_,
                 "negotiate (the default): every client signs in with Negotiate (NTLM, or "
                 "Kerberos where a realm exists) and the session is signed and encrypted; none: "
                 "plain sessions, for peers without Windows security")
      ->type_name("MODE");
  app.add_option("--ntlm-user-file", options_.ntlm_user_file,
                 "the DOMAIN:user:password file NTLM clients are checked against, readable by "
                 "the service's user alone; by default the file NTLM_USER_FILE names (or "
                 "Kerberos' keytab)")
      ->type_name("FILE");
  // Each use adds one raw CALLER=ACCOUNT string, which Options() splits and checks.
  app.add_option("--drop-account", drop_accounts_,
                 "let the caller who signed in as CALLER (DOMAIN\\user or user@REALM, in any case) "
                 "have files from outside the workspace copied in that the local ACCOUNT may read; "
                 "never an account with the superuser's rights; may be given again for others")
      ->type_name("CALLER=ACCOUNT");
  app.add_flag("--allow-unauthenticated-drops", options_.drops.allow_unauthenticated,
               "let clients of sessions without security have files from outside the workspace "
               "copied in");
  // Only the limits are bound here; the address, port, path and security in the same struct are
  // filled in by ListenerSettingsOf.
  soap::ListenerSettings& limits = options_.limits;
  AddCount(app, "--max-connections", limits.max_connections,
           "connections held at once; a client beyond them is told the service is too busy");
  AddCount(app, "--max-pending-sessions", limits.max_pending_sessions,
           "connections held at once whose session has not begun (sending their preamble, "
           "signing in)");
  // The default is given in words because the number in the field would hold only for the machine
  // printing the help.
  AddCount(app, "--max-concurrent-calls", limits.max_concurrent_calls,
           "requests and sign-in steps run at once, each on a thread of its own",
           "16 per processor");
  AddCount(app, "--max-message-size", limits.max_message_size,
           "the largest request in bytes; a session sending a larger one is ended");
  AddCount(app, "--free-sign-in-failures", limits.free_sign_in_failures,
           "failed sign-ins of one account from one address before each further attempt waits "
           "for a pause that doubles up to 30 s");
  soap::ReaderQuotas& quotas = options_.quotas;
  AddCount(app, "--max-depth", quotas.max_depth,
           "elements nested in one another in a request; a deeper request is refused");
  AddCount(app, "--max-string-length", quotas.max_string_content_length,
           "characters (UTF-16 units) of one string in a request");
  AddCount(app, "--max-array-length", quotas.max_array_length,
           "bytes of one binary value (an item ID, a bitmap), or values of one array, in a "
           "request");
  AddCount(app, "--max-items", quotas.max_items, "elements of one request");
  AddSeconds(app, "--preamble-timeout", limits.preamble_timeout,
             "time a client has from connecting to ask for its session");
  AddSeconds(app, "--handshake-timeout", limits.handshake_timeout,
             "time a client has to sign in and begin its session");
  AddSeconds(app, "--idle-timeout", limits.idle_timeout,
             "time a session may wait for its next request");
  AddSeconds(app, "--message-timeout", limits.message_timeout,
             "time a request, once begun, has to arrive whole");
  AddSeconds(app, "--send-timeout", limits.send_timeout,
             "time a client has to read a reply");
  program_.AddSection("Environment",
                      {{"NTLM_USER_FILE", "the NTLM user file, without --ntlm-user-file"}});
  program_.SetFailureMeaning("the service could not start");
}

Result<ServiceOptions> ServiceCommandLine::Options() const {
  // Works on a copy, so that calling this twice does not append the drop accounts twice.
  ServiceOptions options = options_;
  if (options.workspace.empty()) {
    return Status(StatusCode::kInvalidArgument, "no workspace: give --workspace DIR");
  }
  // The match is exact, case included: "None" is refused.
  if (security_ != "negotiate" && security_ != "none") {
    return Status(StatusCode::kInvalidArgument,
                  "--security is negotiate or none, not \"" + security_ + "\"");
  }
  options.security =
      security_ == "none" ? soap::SecurityMode::kNone : soap::SecurityMode::kNegotiate;
  for (const std::string& mapping : drop_accounts_) {
    // Splits at the first '=', so an account may contain one but a caller may not: DOM\ann=bob
    // gives caller DOM\ann and account bob. Without any '=', substr takes the whole text and the
    // test below refuses it.
    const std::size_t equals = mapping.find('=');
    const std::string caller = mapping.substr(0, equals);
    const bool has_domain = caller.find('\\') != std::string::npos || caller.find('@') != std::string::npos;
    // The order matters: front() and back() need a caller that is not empty, which has_domain
    // guarantees by having found a character in it. Refused are \ann=bob (no domain), DOM\=bob (no
    // user) and DOM\ann= (no account).
    if (equals == std::string::npos || !has_domain || caller.front() == '\\' ||
        caller.back() == '\\' || equals + 1 == mapping.size()) {
      return Status(StatusCode::kInvalidArgument,
                    "--drop-account is CALLER=ACCOUNT with the caller's domain and name "
                    "(DOMAIN\\user or user@REALM), not \"" + mapping + "\"");
    }
    options.drops.accounts.push_back(
        {platform::Utf8ToUtf16(caller), mapping.substr(equals + 1)});
  }
  return options;
}

Result<ServiceOptions> ParseServiceOptions(std::span<const std::string> arguments) {
  ServiceCommandLine command_line;
  std::string error;
  // Outcomes other than kRun, help and version among them, become an error here, as there are no
  // options to return.
  if (command_line.program().Parse(arguments, error) != command_line::Program::Outcome::kRun) {
    return Status(StatusCode::kInvalidArgument, error);
  }
  return command_line.Options();
}

Result<soap::ListenerSettings> ListenerSettingsOf(const ServiceOptions& options) {
  // Port 0 (a free one) is no address a client could use, so the parser refuses it: it is read
  // as port 1 and put back.
  std::string url = options.listen;
  const std::size_t any_port = url.find(":0/");
  if (any_port != std::string::npos) url.replace(any_port, 3, ":1/");
  soap::EndpointAddress address;
  if (FAILED(soap::ParseEndpointAddress(url, &address))) {
    // Quotes the address as it was given, not `url`, which may hold the substituted port 1.
    return Status(StatusCode::kInvalidArgument,
                  "'" + options.listen + "' is not a net.tcp address (net.tcp://HOST:PORT/PATH).");
  }
  // Starts from the parsed limits, then overwrites the fields that the address and security mode
  // decide.
  soap::ListenerSettings settings = options.limits;
  settings.address = address.host == "localhost" ? "127.0.0.1" : address.host;
  // `any_port` still tells a port that was given as 0 from a real port 1, which look alike in
  // `address`.
  settings.port = any_port == std::string::npos ? address.port : 0;
  settings.path = address.path;
  settings.security = options.security;
  return settings;
}

}  // namespace service
