// The service end to end: the executable on a sample workspace, called over net.tcp as the
// system calls it, each call on a fresh connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "interop/wcf_peer.h"
#include "platform/fault_injection.h"
#include "platform/shell_types.h"
#include "platform/text.h"
#include "server/contract/service_namespace.h"
#include "service/images/png_codec.h"
#include "service/sample/sample_workspace.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"
#include "soap/heap.h"
#include "soap/service_proxy.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using testing::AbsoluteList;
using testing::ChildList;
using testing::ScratchFolder;
using testing::ServiceClient;
using testing::ServiceProcess;
using Items = contract::List<contract::ShellItemWcf>;

// Hidden items are included, so a helper that uses this default also sees names such as
// .notes.txt.
constexpr UINT kEverything = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

// `folder` is the chain of items from below the root down to the folder to list, the folder itself
// last. An empty chain asks for the root.
contract::GetChildrenRequest ListRequest(const std::vector<contract::ShellItemWcf>& folder,
                                         UINT flags = kEverything) {
  contract::GetChildrenRequest request;
  request.idList = AbsoluteList(folder);
  request.grfFlags = flags;
  return request;
}

// The item named `name` among `items`; a test failure when there is none.
contract::ShellItemWcf Named(const Items& items, std::u16string_view name) {
  // Entries are optional in the contract's lists, so an empty one is skipped here. The name must
  // match exactly, case included.
  for (const std::optional<contract::ShellItemWcf>& item : items) {
    if (item && item->Name == name) return *item;
  }
  ADD_FAILURE() << "no item named " << platform::Utf16ToUtf8(name);
  // ADD_FAILURE does not stop the test, so the caller goes on with an item that has no name and no
  // ids. Faults that follow a missing name usually start here.
  return {};
}

std::vector<std::u16string> NamesOf(const Items& items) {
  std::vector<std::u16string> names;
  // Precondition: no entry of the list is empty, as each is dereferenced unchecked. An item
  // without a name shows as a question mark and so still counts.
  for (const auto& item : items) names.push_back(item->Name.value_or(u"?"));
  return names;
}

// A sample workspace served by its own service process, and an NTLM user for its clients.
// A Sleep of `seconds` on a session of its own, called on a thread of its own; made once its
// request is on its way and the reply awaited.
class SleepingCall {
 public:
  // Returns once the call waits for its reply or has already ended, so a test can act on a call in
  // progress. Setup failures are recorded with EXPECT because the ASSERT macros cannot be used in
  // a constructor; the steps after a failed one still run.
  SleepingCall(const std::string& url, soap::SecurityMode security, double seconds) {
    EXPECT_EQ(soap::Error::Create(&error_), S_OK);
    EXPECT_EQ(soap::Heap::Create(0xFFFFFFFF, 0, error_.get(), &heap_), S_OK);
    soap::ServiceProxySettings settings;
    settings.security = security;
    // The fixture supplies its client credential as an NTLM user file, so under Negotiate no other
    // mechanism is offered.
    settings.mechanisms = soap::NegotiateMechanisms::kNtlmOnly;
    EXPECT_EQ(soap::ServiceProxy::Create(settings, error_.get(), &proxy_), S_OK);
    EXPECT_EQ(proxy_->Open(url, error_.get()), S_OK);
    // Set before the thread starts, because the thread reads it without a lock.
    sleep_.seconds = seconds;
    std::promise<void> awaited;
    call_ = std::thread([&] {
      // Belongs to the thread's function and not to the constructor, which may have returned by
      // the time the flag is read below. It keeps the promise from being set twice, which would
      // throw.
      bool signalled = false;
      {
        // On an open session a call's first socket call sends its request, its second waits
        // for the reply.
        const platform::fault::SignalNthCall reply(platform::fault::Layer::kSocket, 2, [&] {
          signalled = true;
          awaited.set_value();
        });
        contract::NoResult none;
        hr_ = proxy_->Call(contract::Describe(contract::OperationId::Sleep), &sleep_, &none,
                           *heap_, {}, error_.get());
      }
      if (!signalled) awaited.set_value();  // the call ended before it got that far
    });
    // Without this wait a test could stop the service or abort the session before the request was
    // sent, and would then exercise an idle session instead of a running call.
    awaited.get_future().wait();
  }
  // The thread uses the members, so it has to end before they are destroyed. Destroying a
  // std::thread that is still joinable would also terminate the process.
  ~SleepingCall() { Wait(); }

  // Drops the session as a client that goes away does.
  void Abort() { proxy_->Abort(); }

  // Blocks until the call has ended. It may be called again: after the first join the thread is no
  // longer joinable and the stored result is returned, which is how the destructor can follow an
  // explicit Wait.
  HRESULT Wait() {
    if (call_.joinable()) call_.join();
    return hr_;
  }

 private:
  // Members are destroyed in reverse order, so the proxy goes before the heap and the error object
  // that its calls were given.
  std::unique_ptr<soap::Error> error_;
  std::shared_ptr<soap::Heap> heap_;
  std::unique_ptr<soap::ServiceProxy> proxy_;
  contract::SleepRequest sleep_;
  std::thread call_;
  // Written by the call's thread and read after the join in Wait, so it needs no lock. E_PENDING
  // stands until Call returns.
  HRESULT hr_ = E_PENDING;
};

// SetUp prepares the workspace and the credential but starts nothing, so a test can add files
// first and choose the security mode and options. Start has to come before Children, PathTo,
// Snapshot or Columns, since `client_` is null until then.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSampleWorkspace(workspace_.path() / "ws", false).ok());
    users_ = scratch_.path() / "users";
    // One user as DOMAIN:user:password. The stream is a temporary, so the file is flushed and
    // closed at the end of the statement, before anything reads it. Start hands the same file to
    // the service as its list of users.
    std::ofstream(users_) << "TESTDOM:alice:correct-horse-battery\n";
    // The variable holds for the whole test process. A test may point it at another file; the next
    // test's SetUp sets it back.
    setenv("NTLM_USER_FILE", users_.c_str(), 1);  // the clients' credential
  }

  // Makes a new service process and a client for its URL, replacing earlier ones, so one test can
  // run several configurations in turn. A failed ASSERT in here leaves Start alone, not the test
  // that called it.
  void Start(soap::SecurityMode security, const std::vector<std::string>& more_options = {}) {
    std::vector<std::string> options = {"--ntlm-user-file", users_.string()};
    // Replaces the list instead of adding to it, so a service without security gets no user file.
    // Extra options are appended after either form.
    if (security == soap::SecurityMode::kNone) options = {"--security", "none"};
    options.insert(options.end(), more_options.begin(), more_options.end());
    std::string failure;
    service_ = ServiceProcess::Start(workspace_.path() / "ws", options, &failure);
    ASSERT_TRUE(service_) << failure;
    client_ = std::make_unique<ServiceClient>(service_->url(), security);
  }

  // A failed call is recorded together with its fault text, and an empty list is returned, so the
  // test runs on and may report more failures after the first.
  Items Children(const std::vector<contract::ShellItemWcf>& folder, UINT flags = kEverything) {
    std::optional<Items> children;
    std::string fault;
    EXPECT_EQ(client_->Call(contract::kGetChildren, ListRequest(folder, flags), &children, &fault),
              S_OK)
        << fault;
    return children.value_or(Items{});
  }

  // The item at `names` below the root, and the items on the way.
  std::vector<contract::ShellItemWcf> PathTo(std::initializer_list<std::u16string_view> names) {
    // Each name is looked up in the folder reached so far. For Projects, Empty the first round
    // lists the root and finds Projects; the second lists Projects and finds Empty. The result can
    // be passed on as a folder chain, with the item asked for at its back.
    std::vector<contract::ShellItemWcf> path;
    for (std::u16string_view name : names) path.push_back(Named(Children(path), name));
    return path;
  }

  // Every item below the root with its ids and every value the service knows: what a failed
  // operation must leave as it was.
  std::string Snapshot(const std::vector<contract::ShellItemWcf>& folder = {}) {
    // Writes one line for each child, made of name, id and display values, and then the lines of
    // each subfolder. Two snapshots can be compared as text. Each line starts with the item's
    // name, which the test of failed operations relies on to pick out a file.
    std::string text;
    const Items children = Children(folder);
    contract::GetColumnValuesRequest request;
    request.folder = AbsoluteList(folder);
    // The list is optional in the request, so it has to be made present before children can be
    // added; the same goes for the keys below.
    request.children.emplace();
    for (const auto& child : children) request.children->emplace_back(ChildList(*child));
    request.keys.emplace();
    for (const auto& column : contract::List<contract::ShellColumnWcf>(Columns())) {
      // The key goes out without a name: the format id and property id are enough for the service
      // to know the column.
      request.keys->emplace_back(
          contract::ShellPropertyKeyWcf{std::nullopt, column->Fmtid, column->Pid});
    }
    std::optional<contract::List<contract::ShellItemPropertyValues>> values;
    EXPECT_EQ(client_->Call(contract::kGetColumnValues, request, &values), S_OK);
    for (const auto& entry : values.value_or(contract::List<contract::ShellItemPropertyValues>{})) {
      text += platform::Utf16ToUtf8(entry->Item->Name.value_or(u"")) + " " +
              platform::Utf16ToUtf8(entry->Item->Id.value_or(u""));
      for (const auto& value : *entry->Values) {
        text += " | " + platform::Utf16ToUtf8(value->Value->DisplayValue.value_or(u""));
      }
      text += "\n";
    }
    for (const auto& child : children) {
      if (child->Attributes & SFGAO_FOLDER) {
        // The chain is copied for each subfolder, so `folder` still names the current level when
        // the loop reaches the next child.
        std::vector<contract::ShellItemWcf> below = folder;
        below.push_back(*child);
        text += Snapshot(below);
      }
    }
    return text;
  }

  contract::List<contract::ShellColumnWcf> Columns() {
    std::optional<contract::List<contract::ShellColumnWcf>> columns;
    EXPECT_EQ(client_->Call(contract::kGetShellColumns, {}, &columns), S_OK);
    return columns.value_or(contract::List<contract::ShellColumnWcf>{});
  }

  // Declared before the process and the client, so these folders are destroyed after them and a
  // service still running does not lose its workspace first.
  ScratchFolder workspace_;
  ScratchFolder scratch_;
  std::filesystem::path users_;
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<ServiceClient> client_;
};

TEST_F(ServiceTest, AnswersASignedInClientAndLogsWhoCalled) {
  Start(soap::SecurityMode::kNegotiate);
  contract::NoResult none;
  ASSERT_EQ(client_->Call(contract::kPing, {}, &none), S_OK);

  contract::String location;
  contract::GetWorkspaceLocationRequest request;
  request.dataSourcePidl = AbsoluteList({});
  ASSERT_EQ(client_->Call(contract::kGetWorkspaceLocation, request, &location), S_OK);
  // The service reports a local path as one on drive Z: with backslashes, so /tmp/x/ws is expected
  // as Z:\tmp\x\ws. canonical resolves links on the way to the scratch folder, which would
  // otherwise make the two texts differ.
  const std::string expected = "Z:" + std::filesystem::canonical(workspace_.path() / "ws").string();
  std::string windows = expected;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  EXPECT_EQ(location, platform::Utf8ToUtf16(windows));

  // The reply may arrive before the log line can be read, so wait for the later of the two calls.
  // The log is then read once and has to hold the line of the earlier Ping as well.
  EXPECT_TRUE(service_->WaitForLog("GetWorkspaceLocation", std::chrono::seconds(10)));
  const std::string log = service_->Log();
  EXPECT_NE(log.find(" Ping "), std::string::npos) << log;
  EXPECT_NE(log.find("ok user=TESTDOM\\alice"), std::string::npos) << log;
  // The password is the third field of the user file; the log may name the user but must not show
  // this.
  EXPECT_EQ(log.find("correct-horse-battery"), std::string::npos) << log;
}

// Each refused client is one line with the reason, and nothing it sent to sign in.
TEST_F(ServiceTest, LogsWhyItRefusedAClient) {
  Start(soap::SecurityMode::kNegotiate);
  // Waits for the end of the startup line. If that line were still being written when the first
  // row notes the log's size, its line break would be counted as part of the refusal.
  ASSERT_TRUE(service_->WaitForLog(" with Negotiate\n", std::chrono::seconds(10)));
  // Cuts the served path off the end of the URL and puts another in its place, so host and port
  // stay right and the path alone is wrong.
  const std::string wrong_path =
      service_->url().substr(0, service_->url().size() - std::strlen(ServiceProcess::kPath)) +
      "/Elsewhere";
  // A credential file for the refused clients. The service was started with `users_`, so its own
  // list of accounts stays as it was.
  const std::filesystem::path strangers = scratch_.path() / "strangers";
  // The reasons are a wrong password, an unknown user, a session without security and a path that
  // is not served. The expected texts end right after the colon of the client's address, because
  // the port that follows differs from run to run.
  const struct {
    std::string user_line;  // the client's credential
    std::string url;
    soap::SecurityMode security;
    std::string logged;
  } rows[] = {
      {"TESTDOM:alice:wrong-password", service_->url(), soap::SecurityMode::kNegotiate,
       " (signing in as TESTDOM\\alice)\" client=127.0.0.1:"},
      {"TESTDOM:mallory:correct-horse-battery", service_->url(), soap::SecurityMode::kNegotiate,
       " (signing in as TESTDOM\\mallory)\" client=127.0.0.1:"},
      {"TESTDOM:alice:correct-horse-battery", service_->url(), soap::SecurityMode::kNone,
       "refused \"it came without security, and this service asks every client to sign in\" "
       "client=127.0.0.1:"},
      {"TESTDOM:alice:correct-horse-battery", wrong_path, soap::SecurityMode::kNegotiate,
       "refused \"it asked for '" + wrong_path +
           "', which this service does not serve\" "
           "client=127.0.0.1:"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.user_line + " " + row.url);
    // The log keeps growing over the rows, so each row looks at the text added after this point.
    const std::size_t logged_before = service_->Log().size();
    std::ofstream(strangers) << row.user_line << "\n";
    setenv("NTLM_USER_FILE", strangers.c_str(), 1);
    contract::NoResult none;
    // Made after the variable is set, and for this one call, because URL, security and credential
    // change with the row.
    EXPECT_NE(ServiceClient(row.url, row.security).Call(contract::kPing, {}, &none), S_OK);
    // The refusal's line, written whole.
    EXPECT_TRUE(service_->WaitForLog("\n", std::chrono::seconds(10), logged_before));
    const std::string log = service_->Log().substr(logged_before);
    EXPECT_NE(log.find(" refused \""), std::string::npos) << log;
    EXPECT_NE(log.find(row.logged), std::string::npos) << log;
    // A second line break would mean that the same refusal was logged twice or spread over two
    // lines.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // These two words are taken from the passwords in the rows, wrong-password and
    // correct-horse-battery, so either one in the log would mean that a password was written
    // there.
    EXPECT_EQ(log.find("password"), std::string::npos) << log;
    EXPECT_EQ(log.find("battery"), std::string::npos) << log;
  }
}

// A typed name finds its item as the shell's rule of case says, through links that stay in the
// workspace and never through one that leaves it.
TEST_F(ServiceTest, DisplayNamesFindItemsAsTheShellTypesThem) {
  const std::filesystem::path mixed = workspace_.path() / "ws" / "Mixed";
  std::filesystem::create_directory(mixed);
  // The first two names differ in case alone and are separate files, which needs a file system
  // that tells case apart. The third has no such twin.
  for (const char* name : {"Case.txt", "case.txt", "Only.txt"}) std::ofstream(mixed / name) << name;
  // The target is relative, so it is resolved from the folder that holds the link and leads to
  // ws/Mixed. The link below leads out of the workspace.
  std::filesystem::create_symlink("Mixed", workspace_.path() / "ws" / "Link");
  std::filesystem::create_symlink("/etc", workspace_.path() / "ws" / "Out");
  Start(soap::SecurityMode::kNone);
  // An exact name wins, so MIXED\case.txt finds case.txt although Case.txt is there too. Without
  // an exact match a single candidate will do: only.TXT finds Only.txt. CASE.TXT fits two files
  // and neither exactly, so nothing is found.
  const struct {
    std::u16string typed;
    std::optional<std::u16string> found;
  } rows[] = {
      {u"Mixed\\Case.txt", u"Case.txt"},
      {u"MIXED\\case.txt", u"case.txt"},
      {u"mixed\\only.TXT", u"Only.txt"},
      {u"Mixed\\CASE.TXT", std::nullopt},
      {u"link\\Only.txt", u"Only.txt"},
      {u"Out\\hostname", std::nullopt},
      {u"Out", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.typed));
    contract::GetChildFromDisplayNameRequest request;
    request.folder = AbsoluteList({});
    request.displayName = row.typed;
    std::optional<contract::ShellItemWcf> item;
    std::string fault;
    // A name that finds nothing is not a fault: the call succeeds and the reply holds no item.
    ASSERT_EQ(client_->Call(contract::kGetChildFromDisplayName, request, &item, &fault), S_OK)
        << fault;
    EXPECT_EQ(item ? item->Name : std::nullopt, row.found);
  }
}

TEST_F(ServiceTest, ListsAFolderAsTheEnumerationFlagsAsk) {
  Start(soap::SecurityMode::kNone);
  // Listed with all flags, hidden items included. This is the reference from which the count for
  // each row of flags is worked out.
  const Items root = Children({});
  const std::vector<std::u16string> everything = NamesOf(root);
  EXPECT_NE(std::find(everything.begin(), everything.end(), u".notes.txt"), everything.end());
  EXPECT_NE(std::find(everything.begin(), everything.end(), u"Документы"), everything.end());

  const struct {
    const char* name;
    UINT flags;
    bool folders, files, hidden;
  } rows[] = {
      {"folders", SHCONTF_FOLDERS, true, false, false},
      {"files", SHCONTF_NONFOLDERS, false, true, false},
      {"files with hidden ones", SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, false, true, true},
      {"nothing asked", 0, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::size_t expected = 0;
    for (const auto& item : root) {
      const bool folder = (item->Attributes & SFGAO_FOLDER) != 0;
      const bool hidden = (item->Attributes & SFGAO_HIDDEN) != 0;
      // Adds one when the item's kind was asked for and it is either not hidden or hidden ones
      // were asked for too. For the row "files", a hidden file gives true and (false or false), so
      // it adds nothing; under "files with hidden ones" the same file adds one.
      expected += (folder ? row.folders : row.files) && (row.hidden || !hidden);
    }
    EXPECT_EQ(Children({}, row.flags).size(), expected);
  }

  // Every item has its ids and a date; a folder's ID list lists what is inside it.
  const contract::ShellItemWcf projects = Named(root, u"Projects");
  EXPECT_FALSE(projects.Id.value_or(u"").empty());
  EXPECT_FALSE(projects.TarnId.value_or(u"").empty());
  ASSERT_TRUE(projects.LastModifiedDate);
  EXPECT_EQ(projects.LastModifiedDate->Type, 7u);
  const Items inside = Children({projects});
  const contract::ShellItemWcf apollo = Named(inside, u"Apollo");
  // Asked for folders alone and without hidden ones, so Design has to be the single entry that
  // comes back, whatever files lie beside it.
  EXPECT_EQ(NamesOf(Children({projects, apollo}, SHCONTF_FOLDERS)),
            std::vector<std::u16string>{u"Design"});
}

TEST_F(ServiceTest, AVanishedFolderIsAFaultThatNamesIt) {
  Start(soap::SecurityMode::kNone);
  const contract::ShellItemWcf projects = Named(Children({}), u"Projects");
  const contract::ShellItemWcf empty = Named(Children({projects}), u"Empty");
  // Removed after its ids were fetched, so the request below is well formed and names a folder
  // that did exist. This tests the service's view of the disk, not a bad id.
  std::filesystem::remove(workspace_.path() / "ws" / "Projects" / "Empty");

  EXPECT_EQ(client_->FaultOf(contract::kGetChildren, ListRequest({projects, empty})),
            "The folder 'Empty' no longer exists.");
  const contract::ShellItemWcf roadmap = Named(Children({projects}), u"Roadmap.md");
  EXPECT_EQ(client_->FaultOf(contract::kGetChildren, ListRequest({projects, roadmap})),
            "'Roadmap.md' is a file, not a folder.");
  contract::GetChildrenRequest no_folder = ListRequest({});
  // An absent list is not the same as the list for the root: the root is a valid folder to ask
  // for, while a request without any list is refused.
  no_folder.idList.reset();
  EXPECT_EQ(client_->FaultOf(contract::kGetChildren, no_folder), "The request names no item.");
}

TEST_F(ServiceTest, StopsCleanlyOnSigtermEvenDuringALongCall) {
  Start(soap::SecurityMode::kNone);
  // The constructor returns when the call is waiting for its reply, so the signal below meets a
  // service with work in progress.
  SleepingCall sleeping(service_->url(), soap::SecurityMode::kNone, 100);
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(service_->Stop(), 0);  // -1 had it to be killed
  // Five seconds is far below the 100 the call would take, so a service that let the call finish
  // before stopping would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
  sleeping.Wait();
  EXPECT_NE(service_->Log().find("stopped by SIGTERM"), std::string::npos);
}

// The folder goes as a full chain from the root, while the children go as ids relative to that
// folder. All of `children` must therefore lie directly in `folder`.
contract::ChildrenCommandRequest Command(const std::vector<contract::ShellItemWcf>& folder,
                                         const std::vector<contract::ShellItemWcf>& children) {
  contract::ChildrenCommandRequest request;
  request.folder = AbsoluteList(folder);
  request.children.emplace();
  for (const auto& child : children) request.children->emplace_back(ChildList(child));
  return request;
}

// Finds the entry with `verb` at any depth of `menu`.
const contract::ShellGetMenuItemsMenuWcf* Find(
    const contract::List<contract::ShellGetMenuItemsMenuWcf>& menu, std::u16string_view verb,
    int* depth = nullptr) {
  for (const auto& entry : menu) {
    // The pointer leads into `menu` itself, so it is valid while that list lives and is not
    // replaced.
    if (entry->Verb == verb) return &*entry;
    if (entry->SubMenu) {
      if (const auto* found = Find(*entry->SubMenu, verb, depth)) {
        // Counted on the way back up, one for each submenu passed through, so an entry at the top
        // leaves the count unchanged. The caller has to start it at 0.
        if (depth) ++*depth;
        return found;
      }
    }
  }
  return nullptr;
}

TEST_F(ServiceTest, ColumnsCarryKeysAndTypedValues) {
  Start(soap::SecurityMode::kNone);
  const contract::List<contract::ShellColumnWcf> columns = Columns();
  // Stops the test here if there are too few columns, because the checks below index into the list
  // without looking at its size.
  ASSERT_GE(columns.size(), 8u);
  EXPECT_EQ(columns[0]->Name, u"Name");  // the namespace's own name column stands in front
  EXPECT_EQ(columns[1]->Name, u"Size");
  EXPECT_EQ(columns[1]->DataType, contract::ShellColumnWcf::DataTypeWcf::Numeric);
  EXPECT_EQ(columns[1]->Fmt, contract::ShellColumnWcf::FormatWcf::Right);
  EXPECT_EQ(columns[1]->Pid, 12u);

  const std::vector<contract::ShellItemWcf> root;
  const contract::ShellItemWcf welcome = Named(Children(root), u"Welcome.md");
  contract::GetColumnValuesRequest request;
  request.folder = AbsoluteList(root);
  request.children = contract::List<contract::ShellItemIdChildWcf>{ChildList(welcome)};
  const GUID unknown{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The unknown key stands between two known ones, so the values returned show both that it is
  // dropped and that the others keep their order.
  request.keys = contract::List<contract::ShellPropertyKeyWcf>{
      contract::ShellPropertyKeyWcf{u"Size", columns[1]->Fmtid, columns[1]->Pid},
      contract::ShellPropertyKeyWcf{std::nullopt, unknown, 7},
      contract::ShellPropertyKeyWcf{u"Title", columns[4]->Fmtid, columns[4]->Pid}};
  std::optional<contract::List<contract::ShellItemPropertyValues>> values;
  ASSERT_EQ(client_->Call(contract::kGetColumnValues, request, &values), S_OK);
  ASSERT_EQ(values->size(), 1u);
  const contract::ShellItemPropertyValues& welcome_values = *(*values)[0];
  EXPECT_EQ(welcome_values.Item->Id, welcome.Id);
  ASSERT_EQ(welcome_values.Values->size(), 2u);  // the unknown key is left out
  const contract::ShellVariantWcf& size = *(*welcome_values.Values)[0]->Value;
  EXPECT_EQ(size.Type, 21u);
  EXPECT_GT(size.UInt64Value, 0u);
  EXPECT_EQ(size.DisplayValue, u"1 KB");
  // The title was the third key asked for and is the second value, as the unknown key before it
  // has no entry in the reply.
  const contract::ShellVariantWcf& title = *(*welcome_values.Values)[1]->Value;
  EXPECT_EQ(title.Type, 31u);
  EXPECT_FALSE(title.StringValue.value_or(u"").empty());

  // A key alone that the service does not know is refused, as is its name.
  request.keys = contract::List<contract::ShellPropertyKeyWcf>{
      contract::ShellPropertyKeyWcf{std::nullopt, unknown, 7}};
  EXPECT_NE(client_->FaultOf(contract::kGetColumnValues, request).find("is not supported"),
            std::string::npos);
  contract::GetNameFromPropertyKeyRequest name;
  name.key = contract::ShellPropertyKeyWcf{std::nullopt, columns[1]->Fmtid, columns[1]->Pid};
  contract::String canonical;
  ASSERT_EQ(client_->Call(contract::kGetNameFromPropertyKey, name, &canonical), S_OK);
  EXPECT_EQ(canonical, u"System.Size");

  // Under the size column a larger file sorts later; under the name column by number.
  const std::vector<contract::ShellItemWcf> pictures = PathTo({u"Pictures"});
  const Items files = Children(pictures);
  ASSERT_GE(files.size(), 2u);
  contract::CompareToRequest compare;
  // Both sides are the same file, so the size column has to report them as equal.
  compare.item1 = AbsoluteList({pictures[0], *files[0]});
  compare.item2 = AbsoluteList({pictures[0], *files[0]});
  compare.columnIndex = 1;
  // Starts at a value the test does not expect, so the 0 below has to come from the reply.
  INT order = 5;
  ASSERT_EQ(client_->Call(contract::kCompareTo, compare, &order), S_OK);
  EXPECT_EQ(order, 0);
  compare.columnIndex = 99;
  EXPECT_EQ(client_->FaultOf(contract::kCompareTo, compare), "There is no column 99.");
}

TEST_F(ServiceTest, TheContextMenuAndItsCommands) {
  Start(soap::SecurityMode::kNone);
  const std::vector<contract::ShellItemWcf> projects = PathTo({u"Projects"});
  const contract::ShellItemWcf roadmap = Named(Children(projects), u"Roadmap.md");

  contract::GetMenuItemsRequest menu_request;
  menu_request.folder = AbsoluteList(projects);
  menu_request.children = contract::List<contract::ShellItemIdChildWcf>{ChildList(roadmap)};
  menu_request.maxMenuItemsAvailable = 1000;
  std::optional<contract::ShellGetMenuItemsResultWcf> menu;
  ASSERT_EQ(client_->Call(contract::kGetMenuItems, menu_request, &menu), S_OK);
  const auto& entries = *menu->Menu;
  ASSERT_TRUE(Find(entries, u"open"));
  EXPECT_TRUE(Find(entries, u"open")->DefaultItem);
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const auto& entry) { return entry->Separator; }));
  const contract::ShellGetMenuItemsMenuWcf* remove = Find(entries, u"delete");
  // Checks the pointer before the bitmap, and stops the test if either is missing, as the next
  // statement dereferences both.
  ASSERT_TRUE(remove && remove->Bitmap);
  EXPECT_TRUE(DecodePng(*remove->Bitmap).ok());
  int depth = 0;
  const auto* approve = Find(entries, u"Tarn.State.Approved", &depth);
  ASSERT_TRUE(approve);
  EXPECT_EQ(depth, 2);  // Document > State > Approved
  EXPECT_TRUE(approve->Enabled);

  // Choosing a state changes the document; its entry is then the checked, disabled one.
  contract::OnExecuteMenuItemRequest execute;
  execute.folder = menu_request.folder;
  // A fresh entry with caption and verb alone, so running a command does not depend on the other
  // fields of the entry the menu held.
  execute.menuItem = contract::ShellGetMenuItemsMenuWcf{};
  execute.menuItem->Caption = u"Approved";
  execute.menuItem->Verb = u"Tarn.State.Approved";
  execute.children = menu_request.children;
  // The context from the menu's reply goes back with the command. It ties the command to the
  // folder the menu was made for, as the last step of this test shows.
  execute.context = menu->Context;
  std::optional<contract::ShellCommandResultWcf> done;
  ASSERT_EQ(client_->Call(contract::kOnExecuteMenuItem, execute, &done), S_OK);
  EXPECT_EQ(done->Status, contract::CommandStatus::Success);
  ASSERT_EQ(done->ItemsUpdated->size(), 1u);
  ASSERT_EQ(client_->Call(contract::kGetMenuItems, menu_request, &menu), S_OK);
  // The second reply replaced the menu that `approve` pointed into, so the entry has to be looked
  // up again before it is read.
  approve = Find(*menu->Menu, u"Tarn.State.Approved");
  EXPECT_TRUE(approve->RadioChecked);
  EXPECT_FALSE(approve->Enabled);

  // The shell's new folder: no context, one folder made, then named in place.
  execute.menuItem->Caption = u"NewFolder";
  execute.menuItem->Verb = u"Platform.NewFolder";
  // A list that is present and empty: the command acts on the folder itself, with no item
  // selected.
  execute.children = contract::List<contract::ShellItemIdChildWcf>{};
  execute.context = soap::Bytes{};
  ASSERT_EQ(client_->Call(contract::kOnExecuteMenuItem, execute, &done), S_OK);
  ASSERT_EQ(done->ItemsCreated->size(), 1u);
  const contract::ShellItemWcf created = *(*done->ItemsCreated)[0];
  EXPECT_EQ(created.Name, u"New folder");
  EXPECT_TRUE(created.Attributes & SFGAO_FOLDER);
  contract::OnChangeNameRequest rename;
  rename.item = AbsoluteList({projects[0], created});
  rename.name = u"Minutes";
  std::optional<contract::ShellItemWcf> renamed;
  ASSERT_EQ(client_->Call(contract::kOnChangeName, rename, &renamed), S_OK);
  EXPECT_EQ(renamed->Name, u"Minutes");
  // Renaming changes the name and keeps the id, so a client that holds the id still refers to the
  // same folder.
  EXPECT_EQ(renamed->Id, created.Id);

  // A menu of another folder is refused.
  execute.context = menu->Context;
  execute.folder = AbsoluteList({});
  EXPECT_EQ(client_->FaultOf(contract::kOnExecuteMenuItem, execute),
            "The menu was made for another folder; open the menu again.");
}

TEST_F(ServiceTest, AFailedOperationLeavesTreeAndDatabaseAsTheyWere) {
  Start(soap::SecurityMode::kNone);
  const std::vector<contract::ShellItemWcf> projects = PathTo({u"Projects"});
  const Items children = Children(projects);
  const contract::ShellItemWcf roadmap = Named(children, u"Roadmap.md");
  const contract::ShellItemWcf budget = Named(children, u"Budget 2024.csv");
  // Taken before the first operation that has to fail, and compared with a second one after the
  // last.
  const std::string before = Snapshot();

  contract::OnChangeNameRequest rename;
  rename.item = AbsoluteList({projects[0], roadmap});
  // The first name collides with Budget 2024.csv although the case differs, since names that
  // differ in case alone count as the same here. The others are refused although the local file
  // system could hold them.
  const struct {
    const char* name;
    std::u16string new_name;
    std::string fault;
  } renames[] = {
      {"a sibling's name in another case", u"budget 2024.CSV", "already"},
      {"a name Windows cannot hold", u"a:b.md", ""},
      {"a device name", u"NUL.md", ""},
  };
  for (const auto& row : renames) {
    SCOPED_TRACE(row.name);
    rename.name = row.new_name;
    const std::string fault = client_->FaultOf(contract::kOnChangeName, rename);
    EXPECT_FALSE(fault.empty());
    EXPECT_NE(fault.find(row.fault), std::string::npos) << fault;
  }

  // Deleting two items of which one vanished deletes neither.
  std::filesystem::remove(workspace_.path() / "ws" / "Projects" / "Budget 2024.csv");
  // The file that still exists comes first. A service that deleted items one by one as it checked
  // them would have removed Roadmap.md before it noticed that the budget is gone.
  const std::string vanished =
      client_->FaultOf(contract::kOnDelete, Command(projects, {roadmap, budget}));
  EXPECT_EQ(vanished, "The file 'Budget 2024.csv' no longer exists.");
  std::ofstream(workspace_.path() / "ws" / "Projects" / "Budget 2024.csv") << "put back";
  const std::string after = Snapshot();
  // The file put back is a new item with a new id and size; everything else is unchanged.
  auto without_budget = [](const std::string& text) {
    std::string kept;
    std::size_t at = 0;
    // Takes one line at a time, from `at` up to its line break, which is kept with it. 15 is the
    // length of "Budget 2024.csv", and comparing at the start of the line works because Snapshot
    // writes the name first.
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      if (text.compare(at, 15, "Budget 2024.csv") != 0) kept += text.substr(at, end - at + 1);
    }
    return kept;
  };
  EXPECT_EQ(without_budget(after), without_budget(before));

  // And a delete that works removes the item.
  bool deleted = false;
  ASSERT_EQ(client_->Call(contract::kOnDelete, Command(projects, {roadmap}), &deleted), S_OK);
  EXPECT_TRUE(deleted);
  // Looks at the disk as well as the reply, so an item dropped from the database alone would not
  // pass.
  EXPECT_FALSE(std::filesystem::exists(workspace_.path() / "ws" / "Projects" / "Roadmap.md"));
}

TEST_F(ServiceTest, DragAndDropInsideTheWorkspaceMovesOrCopies) {
  Start(soap::SecurityMode::kNone);
  const std::vector<contract::ShellItemWcf> projects = PathTo({u"Projects"});
  const contract::ShellItemWcf roadmap = Named(Children(projects), u"Roadmap.md");
  // The chain holds Projects and then Empty, so its back is the target folder itself and index 1
  // names it again further down.
  const std::vector<contract::ShellItemWcf> empty = PathTo({u"Projects", u"Empty"});

  contract::InitDataObjectRequest init;
  init.folder = AbsoluteList(projects);
  init.children = contract::List<contract::ShellItemIdChildWcf>{ChildList(roadmap)};
  std::optional<contract::ShellDataObjectWcf> data;
  ASSERT_EQ(client_->Call(contract::kInitDataObject, init, &data), S_OK);
  ASSERT_EQ(data->HDROPData->size(), 1u);
  EXPECT_TRUE((*data->HDROPData)[0]->ends_with(u"\\Projects\\Roadmap.md"));
  EXPECT_TRUE(data->HasFileData);

  contract::DragRequest drag;
  drag.folder = AbsoluteList(empty);
  drag.child = ChildList(empty.back());
  drag.e.emplace();
  drag.e->AllowedEffect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // The data object made for the dragged file goes back as the service built it, the way a drag
  // hands the source's data to the target.
  drag.e->Data = data;
  const struct {
    const char* name;
    INT keys;
    UINT effect;
  } rows[] = {
      {"a plain drag copies", 0, DROPEFFECT_COPY},
      {"Shift moves", static_cast<INT>(MK_SHIFT), DROPEFFECT_MOVE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    drag.e->KeyState = row.keys;
    // Not a value any row expects, so an effect the reply failed to set would show.
    UINT effect = 99;
    ASSERT_EQ(client_->Call(contract::kDragOver, drag, &effect), S_OK);
    EXPECT_EQ(effect, row.effect);
  }
  // A read-only folder takes nothing.
  const std::filesystem::path empty_path = workspace_.path() / "ws" / "Projects" / "Empty";
  // Adding an entry to a folder needs write permission on that folder, so taking it away makes
  // Empty unable to receive the file. It is given back below, or the real drop later in this test
  // could not succeed.
  std::filesystem::permissions(empty_path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  UINT refused = 99;
  ASSERT_EQ(client_->Call(contract::kDragOver, drag, &refused), S_OK);
  EXPECT_EQ(refused, DROPEFFECT_NONE);
  std::filesystem::permissions(empty_path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  // Onto the folder it is in, a move would change nothing.
  contract::DragRequest same = drag;
  same.folder = AbsoluteList(projects);
  same.child = ChildList(projects.back());
  // With a move as the one effect allowed, the service cannot answer with a copy, which would make
  // sense in the same folder.
  same.e->AllowedEffect = DROPEFFECT_MOVE;
  same.e->KeyState = 0;
  UINT effect = 99;
  ASSERT_EQ(client_->Call(contract::kDragEnter, same, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_NONE);

  // The calls so far asked for the effect and changed nothing. The drop below is the one that
  // moves the file, and Shift makes it a move instead of a copy.
  drag.e->KeyState = MK_SHIFT;
  contract::NoResult none;
  ASSERT_EQ(client_->Call(contract::kDragDrop, drag, &none), S_OK);
  const contract::ShellItemWcf moved = Named(Children(empty), u"Roadmap.md");
  // A move, like a rename, keeps the item's id; a copy followed by a delete would have given the
  // file a new one.
  EXPECT_EQ(moved.Id, roadmap.Id);

  // The source is then told the move completed: the item moved already, so nothing goes.
  contract::OnExternalDropRequest completed;
  completed.folder = AbsoluteList(projects);
  completed.shouldDeleteSource = true;
  completed.dataObject = data;
  ASSERT_EQ(client_->Call(contract::kOnExternalDrop, completed, &none), S_OK);
  // The data object still holds the old path under Projects. Acting on the request to delete the
  // source must not reach the file at its new place.
  EXPECT_EQ(Named(Children(empty), u"Roadmap.md").Id, roadmap.Id);

  contract::ItemRequest descriptor_request;
  // The chain is built from the new location, Projects, Empty and then the moved file, because the
  // item's ids were read again after the move.
  descriptor_request.item = AbsoluteList({projects[0], empty[1], moved});
  std::optional<contract::ShellFileDescriptorWcf> descriptor;
  ASSERT_EQ(client_->Call(contract::kGetFileDescriptor, descriptor_request, &descriptor), S_OK);
  EXPECT_EQ(descriptor->Name, u"Roadmap.md");
  EXPECT_TRUE(descriptor->Flags & 0x40);  // FD_FILESIZE
}

TEST_F(ServiceTest, FilesFromOutsideComeInOnlyForCallersMappedToAnAccountThatMayReadThem) {
  const std::filesystem::path outside = scratch_.path() / "outside";
  std::filesystem::create_directory(outside);
  std::ofstream(outside / "notes.txt") << "from outside";
  std::ofstream(outside / "secret.txt") << "not yours";
  // Without further arguments this replaces the whole mode, so the file is left readable by its
  // owner alone and the mapped account cannot open it.
  std::filesystem::permissions(outside / "secret.txt", std::filesystem::perms::owner_read);
  // This path lies inside the served workspace, so being under its root is not enough for a file
  // to be copied in.
  const std::filesystem::path records = workspace_.path() / "ws" / ".tarn" / "metadata.sqlite";

  // Builds a drop onto the root with one path as its data. Drive Z: stands for the local root, so
  // /tmp/x/notes.txt is sent as Z:/tmp/x/notes.txt, with its slashes left as they are.
  auto drop = [&](const std::filesystem::path& path) {
    contract::DragRequest request;
    request.folder = AbsoluteList({});
    request.e.emplace();
    request.e->AllowedEffect = DROPEFFECT_COPY;
    request.e->Data.emplace();
    request.e->Data->HDROPData =
        contract::List<std::u16string>{u"Z:" + platform::Utf8ToUtf16(path.string())};
    return request;
  };
  // "nobody" reads what others may read; the signed-in caller is TESTDOM\alice.
  const std::vector<std::string> mapped = {"--drop-account", "testdom\\ALICE=nobody"};
  // The row for EVIL shows that the user name alone does not match: the domain has to fit as well.
  // The first row is the one that copies, so notes.txt is not yet in the workspace when it
  // arrives; all the others must be refused.
  const struct {
    const char* name;
    soap::SecurityMode security;
    std::vector<std::string> options;
    std::filesystem::path path;
    const char* refusal;  // empty: copied
  } rows[] = {
      {"a mapped caller, what its account may read", soap::SecurityMode::kNegotiate, mapped,
       outside / "notes.txt", ""},
      {"a mapped caller, what its account may not read", soap::SecurityMode::kNegotiate, mapped,
       outside / "secret.txt", "you may not read it."},
      {"a caller of the same name in another domain", soap::SecurityMode::kNegotiate,
       {"--drop-account", "EVIL\\alice=nobody"}, outside / "notes.txt",
       "copied only for callers the service maps to a local account."},
      {"a caller mapped to the superuser", soap::SecurityMode::kNegotiate,
       {"--drop-account", "TESTDOM\\alice=root"}, outside / "notes.txt",
       "the account 'root' it is mapped to has the superuser's rights."},
      {"a caller mapped to no account here", soap::SecurityMode::kNegotiate,
       {"--drop-account", "TESTDOM\\alice=no-such-account-here"}, outside / "notes.txt",
       "does not exist here."},
      {"a session without security", soap::SecurityMode::kNone, {}, outside / "notes.txt",
       "copied only for callers who signed in."},
      {"the workspace's own records", soap::SecurityMode::kNegotiate, mapped, records,
       "it belongs to the workspace's own records."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row has a mapping of its own, which is given on the command line, so each needs a new
    // process.
    Start(row.security, row.options);
    // What DragEnter offers is what DragDrop then does.
    UINT effect = 99;
    ASSERT_EQ(client_->Call(contract::kDragEnter, drop(row.path), &effect), S_OK);
    // Hovering over the target is answered with no effect instead of a fault; the reason is given
    // as a fault when the drop is attempted.
    EXPECT_EQ(effect, *row.refusal ? DROPEFFECT_NONE : DROPEFFECT_COPY);
    // This makes the drop itself, also for the row that is accepted, so the copy can be looked for
    // straight after.
    const std::string refused = client_->FaultOf(contract::kDragDrop, drop(row.path));
    if (*row.refusal) {
      EXPECT_NE(refused.find("cannot be copied in: "), std::string::npos) << refused;
      EXPECT_NE(refused.find(row.refusal), std::string::npos) << refused;
    } else {
      EXPECT_EQ(refused, "");
      // The file keeps its name and lands in the root, the folder the request named.
      std::ifstream copied(workspace_.path() / "ws" / row.path.filename());
      std::string content;
      std::getline(copied, content);
      EXPECT_EQ(content, "from outside");
      EXPECT_TRUE(std::filesystem::exists(row.path));  // a copy: the source stays
    }
    // Stopped before the next round starts another process on the same workspace folder.
    service_->Stop();
  }
}

TEST_F(ServiceTest, OpenAndSaveDialogs) {
  Start(soap::SecurityMode::kNone);
  const std::vector<contract::ShellItemWcf> projects = PathTo({u"Projects"});
  contract::PrepareToSaveFileRequest save;
  save.folder = AbsoluteList(projects);
  // The name is judged against the folder and against the rules of Windows: Empty is already a
  // folder in Projects, CON is a device name, and a colon or a dot at the end is not allowed. A
  // name that will not do is answered with false, not with a fault.
  const struct {
    std::u16string name;
    bool accepted;
  } rows[] = {
      {u"new notes.txt", true},
      {u"Roadmap.md", true},  // overwriting a file is the app's call
      {u"Empty", false},
      {u"CON", false},
      {u"a:b.txt", false},
      {u"ends with a dot.", false},
      {u"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
    save.fileName = row.name;
    // Starts as the opposite of what the row expects, so a reply that leaves it unset fails.
    bool accepted = !row.accepted;
    ASSERT_EQ(client_->Call(contract::kPrepareToSaveFile, save, &accepted), S_OK);
    EXPECT_EQ(accepted, row.accepted);
  }

  contract::FolderFileRequest open;
  open.folder = save.folder;
  // Several names come in one string, each in quotes with a space between them, as a file dialog
  // writes a multiple selection. Budget 2024.csv shows that a space inside the quotes does not
  // split a name.
  open.fileName = u"\"Roadmap.md\" \"Budget 2024.csv\"";
  contract::NoResult none;
  EXPECT_EQ(client_->Call(contract::kPrepareToOpenFile, open, &none), S_OK);
  // One missing file is enough to refuse the whole selection, and the fault names the one that is
  // missing.
  open.fileName = u"\"Roadmap.md\" \"gone.txt\"";
  EXPECT_EQ(client_->FaultOf(contract::kPrepareToOpenFile, open),
            "There is no file 'gone.txt' in 'Projects'.");

  std::optional<contract::List<std::u16string>> words;
  ASSERT_EQ(client_->Call(contract::kGetOpenDialogWordList, {}, &words), S_OK);
  EXPECT_FALSE(words->empty());
  contract::String path;
  // No such file exists: a path is made for a name that is yet to be saved, whereas opening
  // requires the file to be there.
  open.fileName = u"new.txt";
  ASSERT_EQ(client_->Call(contract::kGetItemPath, open, &path), S_OK);
  EXPECT_TRUE(path->ends_with(u"\\Projects\\new.txt"));
}

TEST_F(ServiceTest, ThumbnailsOfPicturesFitTheSizeAsked) {
  Start(soap::SecurityMode::kNone);
  const std::vector<contract::ShellItemWcf> pictures = PathTo({u"Pictures"});
  const Items files = Children(pictures);
  ASSERT_FALSE(files.empty());
  contract::GetThumbnailRequest request;
  request.item = AbsoluteList({pictures[0], *files[0]});
  request.cx = 24;
  std::optional<contract::ShellGetThumbnailResultWcf> thumbnail;
  ASSERT_EQ(client_->Call(contract::kGetThumbnail, request, &thumbnail), S_OK);
  ASSERT_TRUE(thumbnail->Image);
  Result<Image> image = DecodePng(*thumbnail->Image);
  ASSERT_TRUE(image.ok());
  // The longer side has to be exactly the size asked for, so a picture that fits but is smaller
  // would fail as well as one that is too large.
  EXPECT_EQ(std::max(image->width, image->height), 24u);

  request.item = AbsoluteList(pictures);  // a folder has none
  ASSERT_EQ(client_->Call(contract::kGetThumbnail, request, &thumbnail), S_OK);
  // No picture is a normal answer, a successful call with the image absent, so a client has to
  // test for it before decoding.
  EXPECT_FALSE(thumbnail->Image);
  // The request still names the folder, which was just answered without a fault, so the complaint
  // is about the size and comes even for an item that has no thumbnail.
  request.cx = 0;
  EXPECT_EQ(client_->FaultOf(contract::kGetThumbnail, request),
            "A thumbnail of size 0 was asked for.");
  bool provider = false;
  ASSERT_EQ(client_->Call(contract::kHasThumbnailProvider, {}, &provider), S_OK);
  EXPECT_TRUE(provider);
}

TEST_F(ServiceTest, TextsAndTheOperationsForTransportTests) {
  Start(soap::SecurityMode::kNone);
  const struct {
    INT id;
    // An id without a text is answered with a fault, which the client's Call reports as
    // WS_E_ENDPOINT_FAULT_RECEIVED.
    std::optional<std::u16string> text;
  } rows[] = {{0, u"Name"}, {1, u"This folder is empty."}, {2, std::nullopt}};
  for (const auto& row : rows) {
    contract::GetLocalizedNSEStringRequest request;
    request.idString = row.id;
    contract::String text;
    EXPECT_EQ(client_->Call(contract::kGetLocalizedNSEString, request, &text),
              row.text ? S_OK : WS_E_ENDPOINT_FAULT_RECEIVED);
    if (row.text) {
      EXPECT_EQ(text, row.text);
    }
  }
  contract::CompareLogicalRequest compare;
  // The order needs both rules at once. Compared by character code, a small f sorts after a
  // capital F; with case ignored, the digit 9 still sorts after the 1 of 10. The answer is -1 when
  // case is ignored and digits are read as numbers, 9 before 10.
  compare.value1 = u"file9.txt";
  compare.value2 = u"File10.txt";
  INT order = 0;
  ASSERT_EQ(client_->Call(contract::kCompareLogical, compare, &order), S_OK);
  EXPECT_EQ(order, -1);

  contract::GetResponseRequest response;
  // More than 65535, the most a 16-bit length can hold. A length cut to 16 bits would come out as
  // 70000 - 65536 = 4464 and fail the size check.
  response.characterCount = 70000;
  contract::String text;
  ASSERT_EQ(client_->Call(contract::kGetResponse, response, &text), S_OK);
  EXPECT_EQ(text->size(), 70000u);
  response.characterCount = -1;
  EXPECT_FALSE(client_->FaultOf(contract::kGetResponse, response).empty());
  contract::SleepRequest sleep;
  // About 31 years. The request has to be refused at once, since a service that really slept would
  // leave this test waiting.
  sleep.seconds = 1e9;
  EXPECT_FALSE(client_->FaultOf(contract::kSleep, sleep).empty());
}

TEST_F(ServiceTest, ServesManyClientsAtOnceAndOutlivesOneThatHangsUp) {
  Start(soap::SecurityMode::kNegotiate);
  // Fetched before the clients start and then read by all of them through a reference, so it must
  // not change until the last future has been collected.
  const Items expected = Children({});
  std::vector<std::future<bool>> clients;
  for (int i = 0; i < 32; ++i) {
    // The launch policy is needed: by default std::async may put the work off until get is called,
    // and the clients would then run one after another.
    clients.push_back(std::async(std::launch::async, [this, &expected] {
      std::optional<Items> children;
      // Compares the whole lists and not just the result code, so replies mixed up between
      // sessions would show.
      return client_->Call(contract::kGetChildren, ListRequest({}), &children) == S_OK &&
             children == expected;
    }));
  }
  // The check is made on the test's own thread; get also rethrows here whatever a client's thread
  // threw.
  for (auto& client : clients) EXPECT_TRUE(client.get());

  // A client that goes away while its call runs.
  {
    SleepingCall sleeping(service_->url(), soap::SecurityMode::kNegotiate, 1);
    // The session is dropped while its reply is awaited. The end of the block then joins the
    // call's thread, so the client is gone for good before the log is read.
    sleeping.Abort();
  }
  // The call is logged even though nobody is left to take its reply.
  EXPECT_TRUE(service_->WaitForLog(" Sleep ", std::chrono::seconds(10)));
  contract::NoResult none;
  EXPECT_EQ(client_->Call(contract::kPing, {}, &none), S_OK);
}

TEST_F(ServiceTest, TheWcfPeerCallsEveryOperation) {
  Start(soap::SecurityMode::kNone);
  const interop::PeerRun run = interop::RunPeer({"client", service_->url()});
  ASSERT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_text;
  std::map<std::string, std::string> outcomes;
  std::istringstream lines(run.stdout_bytes);
  for (std::string line; std::getline(lines, line);) {
    // A line that names no operation carries on a fault reason that holds a line break.
    const std::size_t space = line.find(' ');
    if (!contract::FindOperationByAction(std::string(contract::kServiceNamespace) + "/" +
                                         std::string(contract::kContractName) + "/" +
                                         line.substr(0, space))) {
      continue;
    }
    const std::size_t end = line.find(' ', space + 1);
    // A line holds the operation, its outcome and perhaps more text. "GetChildren fault The
    // folder" has its spaces at 11 and 17, so the outcome is the 17 - 11 - 1 = 5 characters
    // "fault". With no second space `end` is npos, and substr stops at the end of the line.
    outcomes[line.substr(0, space)] = line.substr(space + 1, end - space - 1);
  }
  // An operation the peer never reported would make the count fall short, so this catches calls
  // that are missing altogether.
  EXPECT_EQ(outcomes.size(), contract::kOperationCount);
  for (const auto& [operation, outcome] : outcomes) {
    SCOPED_TRACE(operation);
    // A fault is accepted here because it is still a reply from the service that the peer could
    // read. Any other word fails.
    EXPECT_TRUE(outcome == "ok" || outcome == "fault") << outcome;
  }
  // These must succeed, not merely be answered. Indexing the map adds an empty entry for a missing
  // name, so this loop has to come after the count above.
  for (const char* answered :
       {"Ping", "GetWorkspaceLocation", "GetChildren", "GetShellColumns", "HasThumbnailProvider",
        "CompareLogical", "GetOpenDialogWordList", "GetSaveDialogWordList", "GetDataSources",
        "GetString", "Sleep", "GetResponse"}) {
    EXPECT_EQ(outcomes[answered], "ok") << answered;
  }
}

}  // namespace
}  // namespace service
