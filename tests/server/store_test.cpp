#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server/http/operator_site.h"
#include "server/namespaces.h"
#include "server/postgres_lease.h"
#include "server/postgres_store.h"
#include "server/request_error.h"
#include "server/sqlite_lease.h"
#include "server/sqlite_store.h"
#include "server_fixture.h"
#include "temp_folder.h"
#include "tests/postgres/postgres_server.h"

namespace quenlo::server::testing {
namespace {

using namespace std::chrono_literals;

int Code(ErrorCode code) { return static_cast<int>(code); }

std::string Qid(const std::string& qid) { return "<qid>" + qid + "</qid>"; }

std::string Item(const std::string& qid, const std::string& text) {
  return "<subject><qid>" + qid + "</qid><text>" + text +
         "</text><time>09:00</time><type>talk</type><value>5</value></subject>";
}

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs `sql` on the file at `path` as any SQLite program would.
void ExecuteOn(const std::string& path, const std::string& sql) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(database);
}

using postgres_test::Backend;

std::unique_ptr<Store> Open(const std::string& location) {
  if (PostgresStore::Names(location)) return std::make_unique<PostgresStore>(location);
  return std::make_unique<SqliteStore>(location);
}

// The rooms in a fresh store (a file in a fresh folder, or a fresh database on the test
// program's PostgreSQL server), restarted as often as a test likes.
class StoreTest : public ServerTest, public ::testing::WithParamInterface<Backend> {
 protected:
  StoreTest()
      : path_(GetParam() == Backend::kSqlite
                  ? folder_.File("conference.db")
                  : postgres_test::SharedPostgresServer().NewDatabase()) {
    Restart(Open(path_));
    server_->OpenRoom(kRoom);
    JoinAll();
  }

  // A restart on the same store after `downtime`; everybody joins again. Gives what they are
  // sent on joining.
  std::vector<Packet> RestartAndRejoin(std::chrono::seconds downtime = 0s) {
    server_.reset();
    now_ += downtime;
    Restart(Open(path_));
    return JoinAll();
  }

  TempFolder folder_;
  std::string path_;
};

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& backend) { return postgres_test::NameOf(backend.param); });

TEST_P(StoreTest, RestartKeepsVotesBallotsAgendaAndTheOwner) {
  const std::string running = ReferVote(false, /*reg=*/true, "600");
  Voting(kAnn, "start", Qid(running));
  Ballot(kBob, running, {"2"});
  Ballot(kCid, running, {"1"});
  const std::string ended = ReferVote(/*multi=*/true, false);
  Voting(kAnn, "start", Qid(ended));
  Ballot(kBob, ended, {"1", "3"});
  Voting(kAnn, "end", Qid(ended));
  const std::string drafted = To(Voting(kAnn, "apply"), kAnn).text("qid");
  for (const char* qid : {"a", "b", "c"}) Agenda(kAnn, "create", Item(qid, qid));
  Agenda(kAnn, "modify", Item("b", "Budget"));
  Agenda(kAnn, "delete", Qid("a"));
  Agenda(kAnn, "sync", Qid("c"));
  std::ostringstream before;
  for (const auto& packets :
       {Voting(kCid, "showall"), Voting(kCid, "kithe", Qid(running)),
        Voting(kCid, "result", Qid(ended)), Voting(kCid, "content", Qid(drafted)),
        Agenda(kCid, "browse"), Agenda(kCid, "request")}) {
    To(packets, kCid).query().print(before);
  }

  now_ += 10s;
  EXPECT_TRUE(RestartAndRejoin(5s).empty());
  std::ostringstream after;
  for (const auto& packets :
       {Voting(kCid, "showall"), Voting(kCid, "kithe", Qid(running)),
        Voting(kCid, "result", Qid(ended)), Voting(kCid, "content", Qid(drafted)),
        Agenda(kCid, "browse"), Agenda(kCid, "request")}) {
    To(packets, kCid).query().print(after);
  }
  EXPECT_EQ(after.str(), before.str());

  EXPECT_EQ(To(Ballot(kBob, running, {"1"}), kBob).ErrorCode(), Code(ErrorCode::kAlreadyVoted));
  EXPECT_EQ(To(Voting(kBob, "end", Qid(running)), kBob).ErrorCode(), Code(ErrorCode::kNotAllowed));
  EXPECT_EQ(To(Voting(kAnn, "start", Qid(ended)), kAnn).ErrorCode(), Code(ErrorCode::kWrongState));
  EXPECT_EQ(To(Ballot(kAnn, running, {"3"}), kAnn).type(), "result");
  EXPECT_EQ(To(Voting(kCid, "kithe", Qid(running)), kCid).text("count"), "3");
}

// Members come back with the service, with their names and nicks, without joining again; who
// left stays out.
TEST_P(StoreTest, MembersOutliveARestartAndSoDoesLeaving) {
  const std::string running = ReferVote(false, /*reg=*/true);
  Voting(kAnn, "start", Qid(running));
  ASSERT_TRUE(server_->Join(kRoom, kBob, "Robert", "bob"));
  ASSERT_TRUE(server_->Leave(kRoom, kCid));

  server_.reset();
  Restart(Open(path_));
  std::vector<std::string> members;
  for (const auto& [room, member] : server_->Members()) {
    members.push_back(room + " " + member.address + " " + member.name + " " + member.nick);
  }
  EXPECT_EQ(members, (std::vector<std::string>{std::string(kRoom) + " " + kAnn + " Ann ",
                                               std::string(kRoom) + " " + kBob + " Robert bob"}));
  EXPECT_EQ(To(Ballot(kBob, running, {"1"}), kBob).type(), "result");
  const Packet& tally = To(Voting(kAnn, "kithe", Qid(running)), kAnn);
  EXPECT_STREQ(tally.query().child("subjects").child("subject").child("user").text().get(),
               "Robert");
  EXPECT_EQ(To(Voting(kCid, "showall"), kCid).ErrorCode(), Code(ErrorCode::kNotMember));
}

TEST_P(StoreTest, ThePageAddressAndAHiddenTallySurviveARestart) {
  const std::string qid = ReferVote(false, false);
  Send(kAnn, kAdminNamespace, "tally", Qid(qid) + "<hidden>true</hidden>");
  const auto page_address = [&] {
    server_->ServePages("http://pages");
    return To(Send(kAnn, kAdminNamespace, "page"), kAnn).text("address");
  };
  const std::string address = page_address();
  RestartAndRejoin();
  EXPECT_EQ(page_address(), address);
  const auto page = server_->Page(address.substr(address.rfind('/') + 1));
  ASSERT_TRUE(page && page->vote);
  EXPECT_TRUE(page->vote->tally_hidden);
}

TEST_P(StoreTest, BallotsComeBackWithTheirChoicesWhateverTheIndexTexts) {
  const std::string qid = To(Voting(kAnn, "apply"), kAnn).text("qid");
  const std::vector<std::string> indexes = {"1:2", "", "10", "\xC3\xA9:", "0:"};
  std::string subjects;
  for (const std::string& index : indexes) {
    subjects += "<subject index=\"" + index + "\">s" + index + "</subject>";
  }
  Voting(kAnn, "refer",
         Qid(qid) + "<caption>c</caption><multi>true</multi><reg>true</reg><subjects>" + subjects +
             "</subjects>");
  Voting(kAnn, "start", Qid(qid));
  Ballot(kBob, qid, {"1:2", "", "0:"});
  Ballot(kCid, qid, {"10", "\xC3\xA9:"});
  std::ostringstream before;
  To(Voting(kAnn, "kithe", Qid(qid)), kAnn).query().print(before);

  RestartAndRejoin();
  std::ostringstream after;
  To(Voting(kAnn, "kithe", Qid(qid)), kAnn).query().print(after);
  EXPECT_EQ(after.str(), before.str());
  EXPECT_NE(after.str().find("<user>Bob</user>"), std::string::npos);
}

TEST_P(StoreTest, VoteIdentifiersGoOnCountingAcrossRestarts) {
  for (const char* expected : {"1", "2", "3"}) {
    EXPECT_EQ(To(Voting(kAnn, "apply"), kAnn).text("qid"), expected);
  }
  Voting(kAnn, "delete", Qid("3"));
  RestartAndRejoin();
  EXPECT_EQ(To(Voting(kAnn, "apply"), kAnn).text("qid"), "4");
  EXPECT_EQ(To(Voting(kAnn, "content", Qid("3")), kAnn).ErrorCode(), Code(ErrorCode::kUnknownVote));
}

TEST_P(StoreTest, AVoteThatRanOutWhileTheServiceWasDownEndsAtStartAndRejoinersLearnIt) {
  const std::string qid = ReferVote(false, false, "2");
  const std::string untimed = ReferVote(false, false);
  Voting(kAnn, "start", Qid(qid));
  Voting(kAnn, "start", Qid(untimed));
  Ballot(kBob, qid, {"1"});
  now_ += 1s;

  const auto rejoined = RestartAndRejoin(5s);
  ASSERT_EQ(rejoined.size(), 3u);
  for (const char* everybody : {kAnn, kBob, kCid}) {
    const Packet& push = To(rejoined, everybody);
    EXPECT_EQ(push.type(), "set");
    EXPECT_STREQ(push.query().attribute("type").value(), "end");
    EXPECT_EQ(push.text("qid"), qid);
  }
  EXPECT_EQ(To(Voting(kCid, "result", Qid(qid)), kCid).text("count"), "1");
  EXPECT_EQ(To(Ballot(kCid, untimed, {"1"}), kCid).type(), "result");

  // Told once: a participant who comes back later in the same run hears nothing again.
  ASSERT_TRUE(server_->Leave(kRoom, kBob));
  EXPECT_TRUE(server_->Join(kRoom, kBob, "Bob")->empty());
  // The end is kept: the next start finds the vote ended, not running out again.
  EXPECT_TRUE(RestartAndRejoin(1s).empty());
  EXPECT_EQ(To(Ballot(kCid, qid, {"1"}), kCid).ErrorCode(), Code(ErrorCode::kWrongState));
}

// What a store holds, to compare before and after a refusal: a file's bytes, or a database's
// tables and schema version.
std::string Snapshot(const std::string& location) {
  if (!PostgresStore::Names(location)) return Contents(location);
  using postgres_test::PostgresServer;
  const std::string tables = PostgresServer::Query(
      location,
      "SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relnamespace = "
      "current_schema()::regnamespace");
  return tables.find("quenlo_schema") == std::string::npos
             ? tables
             : tables + " v" + PostgresServer::Query(location, "SELECT version FROM quenlo_schema");
}

TEST_P(StoreTest, UnusableStoresAreRefusedInOneLineAndLeftAsTheyWere) {
  struct Refusal {
    std::string store;
    std::string reason;
    bool exists = true;
  };
  std::vector<Refusal> refused;
  if (GetParam() == Backend::kSqlite) {
    const std::string garbage = folder_.File("garbage.db");
    std::ofstream(garbage) << std::string(4096, 'x');
    const std::string newer = folder_.File("newer.db");
    { SqliteStore{newer}; }
    ExecuteOn(newer, "PRAGMA user_version = 99");
    const std::string foreign = folder_.File("foreign.db");
    ExecuteOn(foreign, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
    refused = {{garbage, "not an SQLite database"},
               {newer, "newer version (schema 99"},
               {foreign, "another program's data"},
               {path_, "in use by another process"}};
  } else {
    using postgres_test::PostgresServer;
    PostgresServer& postgres = postgres_test::SharedPostgresServer();
    const std::string newer = postgres.NewDatabase();
    { PostgresStore{newer}; }
    PostgresServer::Query(newer, "UPDATE quenlo_schema SET version = 99");
    const std::string foreign = postgres.NewDatabase();
    PostgresServer::Query(foreign, "CREATE TABLE notes (text text)");
    refused = {{postgres.Uri("missing"), "database \"missing\" does not exist", false},
               {newer, "newer version (schema 99"},
               {foreign, "another program's data"},
               {path_, "in use by another service"}};
  }

  for (const auto& [path, reason, exists] : refused) {
    const std::string before = exists ? Snapshot(path) : "";
    try {
      Open(path);
      ADD_FAILURE() << path << " was accepted";
    } catch (const StoreError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(reason), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    if (exists) {
      EXPECT_EQ(Snapshot(path), before) << path;
    }
  }

  // Once the service on it stops, the store serves the next one.
  server_.reset();
  EXPECT_NO_THROW(Open(path_));
}

TEST(StoreAddressTest, APasswordInTheDatabaseAddressIsNeverShown) {
  // Nothing listens on port 1: the store is refused before any login, naming its address.
  for (const auto& [uri, shown] : std::vector<std::pair<std::string, std::string>>{
           {"postgresql://quenlo:secret@127.0.0.1:1/rooms",
            "postgresql://quenlo@127.0.0.1:1/rooms"},
           {"postgresql://127.0.0.1:1/rooms?user=quenlo&password=secret&sslmode=disable",
            "postgresql://127.0.0.1:1/rooms?user=quenlo&sslmode=disable"}}) {
    try {
      PostgresStore store(uri);
      ADD_FAILURE() << uri << " was accepted";
    } catch (const StoreError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("cannot use store " + shown + ":"), std::string::npos) << message;
      EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
  }
}

// Two services on one database: a standby is refused while the first holds it and takes it
// once the first's session is cut; the first, which may not have noticed yet, cannot write from
// then on, even over a connection that still works.
TEST(PostgresLeaseTest, AServiceThatLostItsSessionWritesNothingOnceAnotherHasTakenOver) {
  using postgres_test::PostgresServer;
  const std::string uri = postgres_test::SharedPostgresServer().NewDatabase();
  PostgresStore first(uri);
  first.SaveRoom("kept@conference.example", "");
  PostgresLease standby(uri, StoreDurability::kNormal);
  EXPECT_FALSE(standby.TryAcquire());
  EXPECT_FALSE(standby.StillHeld());
  EXPECT_NE(standby.refusal().find(uri + ": it is in use by another service"), std::string::npos)
      << standby.refusal();
  EXPECT_TRUE(first.StillHolds());

  PostgresServer::Query(uri,
                        "SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype = "
                        "'advisory' AND granted AND pid <> pg_backend_pid()");
  std::atomic<bool> stop{false};
  ASSERT_TRUE(WaitForLease(standby, stop, 50ms));
  EXPECT_TRUE(standby.StillHeld());
  EXPECT_FALSE(first.StillHolds());
  const std::unique_ptr<PostgresStore> second = standby.TakeStore();
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->fence(), first.fence());

  first.Begin();
  first.SaveRoom("lost@conference.example", "");
  try {
    first.Commit();
    ADD_FAILURE() << "a fenced-off store committed";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("another service has taken over"), std::string::npos)
        << error.what();
  }
  const std::vector<RoomRecord> rooms = second->LoadRooms();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].address, "kept@conference.example");
}

TEST(SqliteLeaseTest, TheStoreFileIsTheLeaseOfWhoServesIt) {
  TempFolder folder;
  const std::string path = folder.File("conference.db");
  auto serving = std::make_unique<SqliteStore>(path);
  SqliteLease standby(path, StoreDurability::kNormal);
  EXPECT_FALSE(standby.TryAcquire());
  EXPECT_FALSE(standby.StillHeld());
  EXPECT_NE(standby.refusal().find(path + ": it is in use by another process"), std::string::npos)
      << standby.refusal();
  std::atomic<bool> stop{true};
  EXPECT_FALSE(WaitForLease(standby, stop, 10ms));

  serving.reset();
  stop = false;
  ASSERT_TRUE(WaitForLease(standby, stop, 10ms));
  EXPECT_TRUE(standby.StillHeld());
  SqliteLease another(path, StoreDurability::kNormal);
  EXPECT_FALSE(another.TryAcquire());
  std::unique_ptr<SqliteStore> taken = standby.TakeStore();
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(taken->LoadRooms().empty());
  EXPECT_FALSE(another.TryAcquire());
  taken.reset();
  EXPECT_TRUE(another.TryAcquire());

  const std::string garbage = folder.File("garbage.db");
  std::ofstream(garbage) << std::string(4096, 'x');
  SqliteLease unusable(garbage, StoreDurability::kNormal);
  EXPECT_THROW(unusable.TryAcquire(), StoreError);
}

// Passes everything to a store in memory, but fails the write or commit it is told to.
class FailingStore final : public Store {
 public:
  void FailWrite(int after_writes) { writesUntilFailure_ = after_writes; }
  void FailCommit() { failCommit_ = true; }

  std::vector<RoomRecord> LoadRooms() override { return store_.LoadRooms(); }
  void Begin() override { store_.Begin(); }
  void Commit() override {
    if (std::exchange(failCommit_, false)) throw StoreError("disk full");
    store_.Commit();
  }
  void Rollback() override { store_.Rollback(); }
  void SaveRoom(const std::string& room, const std::string& owner) override {
    Write();
    store_.SaveRoom(room, owner);
  }
  void AddVote(const std::string& room, const std::string& id, std::uint64_t next) override {
    Write();
    store_.AddVote(room, id, next);
  }
  void SaveVote(const std::string& room, const Vote& vote) override {
    Write();
    store_.SaveVote(room, vote);
  }
  void DeleteVote(const std::string& room, const std::string& id) override {
    Write();
    store_.DeleteVote(room, id);
  }
  void AddBallot(const std::string& room, const std::string& id, std::size_t position,
                 const Ballot& ballot) override {
    Write();
    store_.AddBallot(room, id, position, ballot);
  }
  void SaveAgendaItem(const std::string& room, const AgendaItem& item) override {
    Write();
    store_.SaveAgendaItem(room, item);
  }
  void DeleteAgendaItem(const std::string& room, const std::string& qid) override {
    Write();
    store_.DeleteAgendaItem(room, qid);
  }
  void SaveInProgress(const std::string& room, const std::string& qid) override {
    Write();
    store_.SaveInProgress(room, qid);
  }
  void SaveMember(const std::string& room, const Member& member) override {
    Write();
    store_.SaveMember(room, member);
  }
  void DeleteMember(const std::string& room, const std::string& address) override {
    Write();
    store_.DeleteMember(room, address);
  }
  void SavePageToken(const std::string& room, const std::string& token) override {
    Write();
    store_.SavePageToken(room, token);
  }

 private:
  void Write() {
    if (writesUntilFailure_ >= 0 && writesUntilFailure_-- == 0) throw StoreError("I/O error");
  }

  SqliteStore store_{":memory:"};
  int writesUntilFailure_ = -1;
  bool failCommit_ = false;
};

class StoreFailureTest : public ServerTest {
 protected:
  StoreFailureTest() {
    auto store = std::make_unique<FailingStore>();
    store_ = store.get();
    Restart(std::move(store));
    server_->OpenRoom(kRoom);
    JoinAll();
  }

  FailingStore* store_;
};

TEST_F(StoreFailureTest, AChangeTheStoreCouldNotKeepIsUndoneAndAnsweredAsSuch) {
  const std::string qid = ReferVote(false, false, "30");
  Voting(kAnn, "start", Qid(qid));

  store_->FailWrite(0);
  EXPECT_EQ(To(Ballot(kBob, qid, {"1"}), kBob).ErrorCode(), Code(ErrorCode::kNotStored));
  EXPECT_EQ(To(Voting(kAnn, "kithe", Qid(qid)), kAnn).text("count"), "0");
  EXPECT_EQ(To(Ballot(kBob, qid, {"1"}), kBob).type(), "result");

  store_->FailCommit();
  const auto end = Voting(kAnn, "end", Qid(qid));
  ASSERT_EQ(end.size(), 1u) << "nobody hears of an end that was not kept";
  EXPECT_EQ(end[0].ErrorCode(), Code(ErrorCode::kNotStored));
  EXPECT_EQ(To(Ballot(kCid, qid, {"2"}), kCid).type(), "result");

  // The timeout's end is written before the request's change; the request's failure undoes
  // both, and the next request ends the vote again.
  now_ += 30s;
  store_->FailWrite(1);
  const auto late = Agenda(kAnn, "create", Item("a", "Welcome"));
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].ErrorCode(), Code(ErrorCode::kNotStored));
  const auto next = Agenda(kAnn, "browse");
  ASSERT_EQ(next.size(), 4u);  // the end pushed to all three, then the reply
  EXPECT_STREQ(next[0].query().attribute("type").value(), "end");
  EXPECT_FALSE(next[3].query().first_child());
  EXPECT_TRUE(server_->Tick().empty());
  EXPECT_EQ(To(Voting(kAnn, "result", Qid(qid)), kAnn).text("count"), "2");
}

// Operators see a store that fails: the service is not ready from a transaction the store could
// not keep until one is kept again (and not while the component is disconnected).
TEST_F(StoreFailureTest, ReadinessFollowsTheStoresLastTransaction) {
  ServiceMetrics metrics;
  server_->Measure(metrics);
  metrics.CountConnected();
  http::OperatorSite site(*server_, metrics, [] { return std::size_t{0}; });
  const auto readiness = [&] { return site.Answer({"GET", "/readyz"}); };
  EXPECT_EQ(readiness().status, 200u);

  store_->FailCommit();
  Agenda(kAnn, "create", Item("a", "Welcome"));
  EXPECT_EQ(readiness().status, 503u);
  EXPECT_EQ(readiness().body, "not ready: the store failed to keep the last change\n");
  EXPECT_EQ(metrics.store_failures(), 1u);

  Agenda(kAnn, "create", Item("a", "Welcome"));
  EXPECT_EQ(readiness().status, 200u);
  metrics.CountDisconnected();
  EXPECT_EQ(readiness().status, 503u);
}

// The first to join a room without owner becomes its owner, which the store must keep; when it
// cannot, the join is refused with nothing kept, and joining again works.
TEST_F(StoreFailureTest, AJoinDuringAStoreFaultLetsNobodyInAndKeepsNothing) {
  constexpr char kFresh[] = "fresh@conference.example";
  ASSERT_TRUE(server_->OpenRoom(kFresh));
  store_->FailWrite(0);
  auto refusal = ConferenceServer::JoinRefusal::kNone;
  EXPECT_FALSE(server_->Join(kFresh, kBob, "Bob", "", &refusal));
  EXPECT_EQ(refusal, ConferenceServer::JoinRefusal::kNotStored);
  EXPECT_FALSE(server_->OwnerOf(kFresh));
  const auto stranger =
      ParseAll(server_->Receive(kBob, std::string("<iq type='set' to='") + kFresh +
                                          "' id='s'><query type='showall' "
                                          "xmlns='quenlo:conf:voting'/></iq>"));
  ASSERT_EQ(stranger.size(), 1u);
  EXPECT_EQ(stranger[0].ErrorCode(), Code(ErrorCode::kNotMember));

  ASSERT_TRUE(server_->Join(kFresh, kBob, "Bob"));
  EXPECT_EQ(server_->OwnerOf(kFresh), "bob@example.org");
}

}  // namespace
}  // namespace quenlo::server::testing
