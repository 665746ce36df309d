// GSSAPI behind NegotiateContext. SPNEGO is always the mechanism asked for, so a peer that
// speaks Negotiate (SPNEGO) finds it; restricting it to NTLM goes through gss_set_neg_mechs on
// an explicitly acquired credential.
#include "soap/negotiate_context.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_ntlmssp.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include "soap/negotiate_format.h"
#include "soap/ntlm_key_file.h"

namespace soap {
namespace {

gss_OID_desc kSpnegoOid = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
gss_OID_desc kNtlmOid = {GSS_NTLMSSP_OID_LENGTH, const_cast<char*>(GSS_NTLMSSP_OID_STRING)};
gss_OID_set_desc kSpnegoSet = {1, &kSpnegoOid};
gss_OID_set_desc kNtlmSet = {1, &kNtlmOid};

// GSSAPI and its mechanisms are safe to call from many threads for different contexts (the
// winbind client library the NTLM mechanism may ask keeps its state per thread), so handshakes
// run in parallel; the one state of ours they share is the cache of credentials.
constexpr OM_uint32 kRequiredFlags = GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG;
constexpr OM_uint32 kRequestedFlags =
    kRequiredFlags | GSS_C_SEQUENCE_FLAG | GSS_C_REPLAY_FLAG | GSS_C_MUTUAL_FLAG;

// The texts GSSAPI gives for a status, one kind (GSS_C_GSS_CODE or GSS_C_MECH_CODE).
void AppendStatusText(OM_uint32 status, int kind, std::string* text) {
  OM_uint32 context = 0;
  do {
    OM_uint32 minor = 0;
    gss_buffer_desc message = GSS_C_EMPTY_BUFFER;
    if (GSS_ERROR(gss_display_status(&minor, status, kind, GSS_C_NO_OID, &context, &message))) {
      return;
    }
    if (!text->empty()) text->append("; ");
    text->append(static_cast<const char*>(message.value), message.length);
    gss_release_buffer(&minor, &message);
  } while (context != 0);
}

std::string StatusText(const char* what, OM_uint32 major, OM_uint32 minor) {
  std::string text;
  AppendStatusText(major, GSS_C_GSS_CODE, &text);
  if (minor != 0) AppendStatusText(minor, GSS_C_MECH_CODE, &text);
  return std::string(what) + ": " + text;
}

// The printable name of the authenticated client, empty for an anonymous one.
std::string PeerName(gss_name_t peer, OM_uint32 flags) {
  if (peer == GSS_C_NO_NAME || (flags & GSS_C_ANON_FLAG) != 0) return {};
  OM_uint32 minor = 0;
  gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
  gss_OID type = GSS_C_NO_OID;
  if (GSS_ERROR(gss_display_name(&minor, peer, &text, &type))) return {};
  std::string name;
  if (type == GSS_C_NO_OID || !gss_oid_equal(type, GSS_C_NT_ANONYMOUS)) {
    name.assign(static_cast<const char*>(text.value), text.length);
    // Some mechanisms count the terminator in the length.
    while (!name.empty() && name.back() == '\0') name.pop_back();
  }
  gss_release_buffer(&minor, &text);
  return name;
}

HRESULT ImportServiceName(const std::string& service, gss_name_t* name, std::string* error_text) {
  gss_buffer_desc text = {service.size(), const_cast<char*>(service.data())};
  OM_uint32 minor = 0;
  const OM_uint32 major = gss_import_name(&minor, &text, GSS_C_NT_HOSTBASED_SERVICE, name);
  if (GSS_ERROR(major)) {
    *error_text = StatusText("import of the service name", major, minor);
    return WS_E_SECURITY_SYSTEM_FAILURE;
  }
  return S_OK;
}

// The identity and last change of a credential file, empty when there is none: part of a cached
// credential's key, so that a file replaced or edited on disk is read again.
std::string FileStamp(const char* path) {
  struct stat file {};
  if (stat(path, &file) != 0) return {};
  return std::to_string(file.st_dev) + ':' + std::to_string(file.st_ino) + ':' +
         std::to_string(file.st_size) + ':' + std::to_string(file.st_mtim.tv_sec) + '.' +
         std::to_string(file.st_mtim.tv_nsec);
}

// Appends to a credential key the path an environment variable names, and to `stamps` that
// file's stamp.
void AppendEnvironmentFile(const char* variable, std::string* key, std::string* stamps) {
  *key += '\n';
  *stamps += '\n';
  const char* value = std::getenv(variable);
  if (!value) return;
  *key += value;
  *stamps += FileStamp(value);
}

// A credential of the mechanisms, shared by the contexts made with it and released when the
// last of them is gone, so that a credential replaced in the cache stays valid for the
// handshakes already using it. One made from an NTLM user file holds the file's keys
// (NtlmKeyFile), which the mechanism reads instead of the passwords (an acceptor's again at each
// handshake), for as long as the credential lives.
class Credential {
 public:
  Credential() = default;
  ~Credential() {
    if (handle_ == GSS_C_NO_CREDENTIAL) return;
    OM_uint32 minor = 0;
    gss_release_cred(&minor, &handle_);
  }
  Credential(const Credential&) = delete;
  Credential& operator=(const Credential&) = delete;

  gss_cred_id_t handle() const { return handle_; }

  // Acquires the credential of `name` (GSS_C_NO_NAME for the default) for `usage`, checked
  // against or signing in from `user_file` where one is given.
  HRESULT Acquire(gss_name_t name, gss_cred_usage_t usage, const char* user_file,
                  NegotiateMechanisms mechanisms, const char* what, std::string* error_text) {
    OM_uint32 minor = 0;
    OM_uint32 major = 0;
    if (user_file == nullptr) {
      major = gss_acquire_cred(&minor, name, GSS_C_INDEFINITE, &kSpnegoSet, usage, &handle_,
                               nullptr, nullptr);
    } else {
      HRESULT hr = NtlmKeyFile::Derive(user_file, &keys_, error_text);
      if (FAILED(hr)) return hr;
      gss_key_value_element_desc element = {GSS_NTLMSSP_CS_KEYFILE, keys_->path().c_str()};
      gss_key_value_set_desc store = {1, &element};
      major = gss_acquire_cred_from(&minor, name, GSS_C_INDEFINITE, &kSpnegoSet, usage, &store,
                                    &handle_, nullptr, nullptr);
    }
    if (!GSS_ERROR(major) && mechanisms == NegotiateMechanisms::kNtlmOnly) {
      what = "restriction to NTLM";
      major = gss_set_neg_mechs(&minor, handle_, &kNtlmSet);
    }
    if (GSS_ERROR(major)) {
      *error_text = StatusText(what, major, minor);
      return WS_E_SECURITY_SYSTEM_FAILURE;
    }
    return S_OK;
  }

 private:
  gss_cred_id_t handle_ = GSS_C_NO_CREDENTIAL;
  std::unique_ptr<NtlmKeyFile> keys_;  // after the handle, so released after it
};

// What a credential is made from: the side and its settings, with the files it is read from (the
// user file, else the one NTLM_USER_FILE names; the client's ticket cache or the server's keytab
// where Kerberos may be chosen); and the stamps of those files, which tell whether a kept
// credential is still current.
struct CredentialKey {
  std::string settings;
  std::string stamps;
};

CredentialKey ClientCredentialKey(NegotiateMechanisms mechanisms) {
  CredentialKey key;
  key.settings = "client\n" + std::to_string(static_cast<int>(mechanisms));
  for (const char* variable : {"NTLM_USER_FILE", "KRB5CCNAME"}) {
    AppendEnvironmentFile(variable, &key.settings, &key.stamps);
  }
  return key;
}

CredentialKey ServerCredentialKey(const NegotiateServerSettings& settings) {
  CredentialKey key;
  key.settings = "server\n" + std::to_string(static_cast<int>(settings.mechanisms)) + '\n' +
                 settings.service_name + '\n' + settings.user_file;
  if (settings.user_file.empty()) {
    AppendEnvironmentFile("NTLM_USER_FILE", &key.settings, &key.stamps);
  } else {
    key.stamps = FileStamp(settings.user_file.c_str());
  }
  if (settings.mechanisms == NegotiateMechanisms::kAny) {
    AppendEnvironmentFile("KRB5_KTNAME", &key.settings, &key.stamps);
  }
  return key;
}

// The credential for `key`, kept for the process while its files stay unchanged: acquiring one
// is the dearest step of a handshake (the user file read and keyed, the mechanisms loaded). One
// is kept per distinct settings, and a changed file replaces it; contexts made at once share it,
// which the mechanisms allow, as they only read a credential. Thread-safe; the lock is held
// only to find the credential, or to acquire the one missing.
HRESULT GetCredential(CredentialKey key,
                      const std::function<HRESULT(Credential*, std::string*)>& acquire,
                      std::shared_ptr<const Credential>* credential, std::string* error_text) {
  struct Entry {
    std::string stamps;
    std::shared_ptr<const Credential> credential;
  };
  // Never destroyed: credentials still in use at exit are the mechanism's to drop.
  static auto* const cache = new std::map<std::string, Entry>;
  static std::mutex lock;
  // A credential dropped from the cache is released after the lock is let go.
  std::shared_ptr<const Credential> dropped;
  std::lock_guard held(lock);
  Entry& entry = (*cache)[key.settings];
  if (!entry.credential || entry.stamps != key.stamps) {
    dropped = std::move(entry.credential);
    auto acquired = std::make_shared<Credential>();
    HRESULT hr = acquire(acquired.get(), error_text);
    if (FAILED(hr)) {
      // Nothing kept: the next context tries again, the files may be fixed by then.
      cache->erase(key.settings);
      return hr;
    }
    entry = {std::move(key.stamps), std::move(acquired)};
  }
  *credential = entry.credential;
  return S_OK;
}

HRESULT GetClientCredential(NegotiateMechanisms mechanisms,
                            std::shared_ptr<const Credential>* credential,
                            std::string* error_text) {
  return GetCredential(
      ClientCredentialKey(mechanisms),
      [&](Credential* acquired, std::string* text) {
        return acquired->Acquire(GSS_C_NO_NAME, GSS_C_INITIATE, std::getenv("NTLM_USER_FILE"),
                                 mechanisms, "client credential", text);
      },
      credential, error_text);
}

HRESULT GetServerCredential(const NegotiateServerSettings& settings,
                            std::shared_ptr<const Credential>* credential,
                            std::string* error_text) {
  if (!settings.user_file.empty() && settings.service_name.empty()) {
    *error_text = "a server with a user file of its own needs a service name";
    return WS_E_SECURITY_SYSTEM_FAILURE;
  }
  return GetCredential(
      ServerCredentialKey(settings),
      [&](Credential* acquired, std::string* text) {
        gss_name_t name = GSS_C_NO_NAME;
        if (!settings.service_name.empty()) {
          HRESULT hr = ImportServiceName(settings.service_name, &name, text);
          if (FAILED(hr)) return hr;
        }
        // Without a file of its own the mechanism reads NTLM_USER_FILE at each handshake, as it
        // is: keys there are the process's to name (NtlmKeyFile::DeriveAsDefault). The file is
        // never handed to it without a name, which would make a credential of a user.
        const char* user_file = settings.user_file.empty() ? nullptr : settings.user_file.c_str();
        const HRESULT hr = acquired->Acquire(name, GSS_C_ACCEPT, user_file, settings.mechanisms,
                                             "server credential", text);
        OM_uint32 ignored = 0;
        if (name != GSS_C_NO_NAME) gss_release_name(&ignored, &name);
        return hr;
      },
      credential, error_text);
}

}  // namespace

struct NegotiateContext::Handles {
  ~Handles() {
    OM_uint32 minor = 0;
    if (context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    if (name != GSS_C_NO_NAME) gss_release_name(&minor, &name);
    if (peer != GSS_C_NO_NAME) gss_release_name(&minor, &peer);
  }

  std::shared_ptr<const Credential> credential;  // shared (GetCredential)
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  gss_name_t name = GSS_C_NO_NAME;  // the target (client)
  gss_name_t peer = GSS_C_NO_NAME;  // the authenticated client (server)
};

NegotiateContext::NegotiateContext(std::unique_ptr<Handles> handles, bool initiator)
    : handles_(std::move(handles)), initiator_(initiator) {}

NegotiateContext::~NegotiateContext() = default;

HRESULT NegotiateContext::CreateClient(const NegotiateClientSettings& settings,
                                       std::unique_ptr<NegotiateContext>* context,
                                       std::string* error_text) {
  context->reset();
  auto handles = std::make_unique<Handles>();
  HRESULT hr = ImportServiceName("host@" + settings.target_host, &handles->name, error_text);
  if (FAILED(hr)) return hr;
  // Had now rather than at the first step, so that a user without a credential fails before
  // anything is sent.
  hr = GetClientCredential(settings.mechanisms, &handles->credential, error_text);
  if (FAILED(hr)) return hr;
  context->reset(new NegotiateContext(std::move(handles), true));
  return S_OK;
}

HRESULT NegotiateContext::CreateServer(const NegotiateServerSettings& settings,
                                       std::unique_ptr<NegotiateContext>* context,
                                       std::string* error_text) {
  context->reset();
  auto handles = std::make_unique<Handles>();
  HRESULT hr = GetServerCredential(settings, &handles->credential, error_text);
  if (FAILED(hr)) return hr;
  context->reset(new NegotiateContext(std::move(handles), false));
  return S_OK;
}

HRESULT NegotiateContext::Fail(std::uint32_t major, std::uint32_t minor, const char* what) {
  error_text_ = StatusText(what, major, minor);
  peer_error_ = GSS_ROUTINE_ERROR(major) == GSS_S_DEFECTIVE_TOKEN ? negotiate::kInvalidToken
                                                                  : negotiate::kLogonDenied;
  return WS_E_SECURITY_VERIFICATION_FAILURE;
}

HRESULT NegotiateContext::Step(std::span<const std::uint8_t> input,
                               std::vector<std::uint8_t>* output) {
  output->clear();
  if (complete_) return WS_E_INVALID_OPERATION;
  gss_buffer_desc in = {input.size(), const_cast<std::uint8_t*>(input.data())};
  gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  OM_uint32 flags = 0;
  OM_uint32 major = 0;
  if (initiator_) {
    const bool first = handles_->context == GSS_C_NO_CONTEXT;
    major = gss_init_sec_context(&minor, handles_->credential->handle(), &handles_->context,
                                 handles_->name, &kSpnegoOid, kRequestedFlags, GSS_C_INDEFINITE,
                                 GSS_C_NO_CHANNEL_BINDINGS, first ? GSS_C_NO_BUFFER : &in, nullptr,
                                 &out, &flags, nullptr);
  } else {
    major = gss_accept_sec_context(&minor, &handles_->context, handles_->credential->handle(), &in,
                                   GSS_C_NO_CHANNEL_BINDINGS, &handles_->peer, nullptr, &out,
                                   &flags, nullptr, nullptr);
  }
  if (out.length != 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(out.value);
    output->assign(bytes, bytes + out.length);
  }
  OM_uint32 ignored = 0;
  gss_release_buffer(&ignored, &out);
  if (GSS_ERROR(major)) {
    output->clear();
    return Fail(major, minor, initiator_ ? "client handshake" : "server handshake");
  }
  if (major & GSS_S_CONTINUE_NEEDED) return S_OK;
  if ((flags & kRequiredFlags) != kRequiredFlags) {
    error_text_ = "the security context grants no integrity and confidentiality";
    peer_error_ = negotiate::kProtectionLevelMismatch;
    return WS_E_SECURITY_VERIFICATION_FAILURE;
  }
  if (!initiator_) peer_name_ = PeerName(handles_->peer, flags);
  complete_ = true;
  return S_OK;
}

HRESULT NegotiateContext::Wrap(std::span<const std::uint8_t> plain,
                               std::vector<std::uint8_t>* out) {
  if (!complete_) return WS_E_INVALID_OPERATION;
  gss_buffer_desc in = {plain.size(), const_cast<std::uint8_t*>(plain.data())};
  gss_buffer_desc sealed = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  int confidential = 0;
  const OM_uint32 major =
      gss_wrap(&minor, handles_->context, 1, GSS_C_QOP_DEFAULT, &in, &confidential, &sealed);
  if (GSS_ERROR(major) || !confidential) {
    gss_release_buffer(&minor, &sealed);
    error_text_ = StatusText("sealing", major, minor);
    return WS_E_SECURITY_SYSTEM_FAILURE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(sealed.value);
  out->insert(out->end(), bytes, bytes + sealed.length);
  gss_release_buffer(&minor, &sealed);
  return S_OK;
}

HRESULT NegotiateContext::Unwrap(std::span<const std::uint8_t> sealed,
                                 std::vector<std::uint8_t>* out) {
  if (!complete_) return WS_E_INVALID_OPERATION;
  gss_buffer_desc in = {sealed.size(), const_cast<std::uint8_t*>(sealed.data())};
  gss_buffer_desc plain = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  int confidential = 0;
  gss_qop_t qop = 0;
  const OM_uint32 major = gss_unwrap(&minor, handles_->context, &in, &plain, &confidential, &qop);
  // Sequence problems (a replayed, missing or reordered message) are supplementary bits beside
  // a complete status: they fail the stream too.
  if (major != GSS_S_COMPLETE || !confidential) {
    gss_release_buffer(&minor, &plain);
    error_text_ = StatusText("unsealing", major, minor);
    return WS_E_SECURITY_VERIFICATION_FAILURE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(plain.value);
  out->insert(out->end(), bytes, bytes + plain.length);
  gss_release_buffer(&minor, &plain);
  return S_OK;
}

}  // namespace soap
