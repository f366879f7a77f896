// Network games of two machines played from the front end's screens, each machine in a
// network namespace: a network rally through its services to its second stage and its
// rally board, the same on both; a time-limited stage whose results screen comes before
// the lobby; and a joiner on another subnet behind a router that finds the host by the
// address the network guide tells it to name. The tests skip where namespaces cannot be
// made.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/net_machines.h"
#include "support/support.h"

namespace {

using testsupport::CanMakeNamespaces;
using testsupport::CountOf;
using testsupport::GameRun;
using testsupport::LoopbackNamespace;
using testsupport::Machine;
using testsupport::MachineOptions;
using testsupport::MeetInTheLobby;
using testsupport::ToMainMenus;
using testsupport::NetworkResults;
using testsupport::ToNetworkStageEnd;

// Both stages driven by the pilot from the green light to the finish.
GameRun::Options TwoStages(GameRun::Options o) {
  const std::string stage = "next race\n125 pilot on\nwait race: slot 0 finished at\n1 pilot off\n";
  o.inputScript = stage + stage;
  o.env["SKARVOLD_SERVICE_AUTO_FINISH"] = "0";  // the service waits for its keys
  o.env["SKARVOLD_TRACE_INPUT"] = "1";           // and logs the item it shows
  return o;
}

// "place name time" rows after `key` in a log.
std::vector<std::string> Rows(const std::string& log, const std::string& key) {
  std::vector<std::string> rows;
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t from = at + key.size();
    rows.push_back(log.substr(from, log.find('\n', from) - from));
  }
  return rows;
}

// The lines of a race's course and results, for a failure's message.
std::string RaceLines(const std::string& log) {
  std::string out;
  for (const char* key : {"race: countdown go", "race: slot 0 finished", "race: network ", "service: left"})
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
      out += log.substr(at, log.find('\n', at) - at + 1);
  return out;
}

// Each name's time summed over rows "place name time".
std::map<std::string, long> Totals(const std::vector<std::string>& rows) {
  std::map<std::string, long> total;
  for (const std::string& row : rows) {
    int place = 0;
    long time = 0;
    char name[32] = {};
    if (std::sscanf(row.c_str(), "%d %31s %ld", &place, name, &time) == 3) total[name] += time;
  }
  return total;
}

// Keys on the stage-end menu over the replay: each held for a few frames, since the race
// reads its keys once a step, and a second apart, so a slow frame cannot merge two.
void StageEndKeys(Machine& m, const std::vector<const char*>& keys) {
  for (const char* key : keys) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    m.run.Press(key, 150, 0);
  }
}

// Leaves the n-th service by its keys: along the bar to the finish item (3), and finish.
bool FinishService(Machine& m, size_t n) {
  if (!m.Logged("service: entered with ", n, 120)) return false;
  const size_t from = m.run.Log().rfind("service: entered with ");
  auto onFinish = [&] {
    const std::string log = m.run.Log();
    const size_t at = log.rfind("service: menu 0 item ");
    return at != std::string::npos && at > from && log.compare(at, 23, "service: menu 0 item 3 ") == 0;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // past the fade-in
  for (int i = 0; i < 6 && !onFinish(); ++i) {
    m.Press("Right");
    testsupport::WaitFor(onFinish, 1);
  }
  m.Press("Return");
  return m.Logged("service: left for the next stage", n, 30);
}

// The host sets up a rally of the first rally's first two stages; the joiner joins and
// gets ready. Both leave the opening service by their keys and drive stage 1, the host's
// next stage takes both into their own services, left by keys again, and both drive
// stage 2. Each stage's board and the rally's are the same on both machines, and each
// driver's rally total is the sum of its two stage times.
// The pilot drives: the keys' fixed line, which suits a fresh car, left the road on the
// second stage.
TEST(Program, TwoMachinesDriveANetworkRallyThroughItsServiceAndEndWithTheSameRallyResults) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun hostRun(TwoStages(MachineOptions(ns, "port = 28620\n")));
  GameRun joinRun(TwoStages(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n")));
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));

  // The host: "rally", the first game type (the network rally), a finish wait of 10 s, no
  // password. Its set-up
  // offers the first rally's four stages, none of them included yet: the first two are.
  ASSERT_TRUE(host.ToSessionList());
  host.Press("Down");
  host.Press("Return");
  ASSERT_TRUE(host.Shown("NetHostMenu"));
  host.Type("rally");
  host.Press("Down", 2);
  host.Press("Left", 20);  // a car still out 10 s after the first is timed where it is
  host.Press("Down", 4);
  host.Press("Return");
  ASSERT_TRUE(host.Shown("NetMode8SetupMenu"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // keys in the screen's slide are not read
  host.Press("Return");  // the first stage included
  host.Press("Right");
  host.Press("Return");  // and the second
  host.Press("Down", 2);
  host.Press("Return");
  ASSERT_TRUE(host.Shown("NetLobbyMenu"));

  ASSERT_TRUE(joiner.ToSessionList(1));
  joiner.Press("Return");
  ASSERT_TRUE(joiner.Logged("front end: 1 network sessions found"));
  joiner.Press("Return", 2);
  ASSERT_TRUE(joiner.Shown("NetLobbyMenu"));
  EXPECT_TRUE(joiner.Logged("front end: joined a network session, game mode 8"));
  joiner.Press("Down", 3);
  joiner.Press("Left");  // ready
  ASSERT_TRUE(host.Logged("front end: the race can be started", 2));
  host.Press("Down", 3);
  host.Press("Return");
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("front end: network start, game mode 8"));

  // The rally opens in the service area; stage 1 follows on both, then its results.
  for (Machine* m : {&host, &joiner}) EXPECT_TRUE(m->Logged("rally 0, stage 0\n"));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(FinishService(*m, 1));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: countdown go", 1, 120));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: network result ", 2, 150));
  EXPECT_EQ(NetworkResults(joinRun.Log()), NetworkResults(hostRun.Log())) << joinRun.Log();

  // The host's next stage (below the chat line) takes both into their services.
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(ToNetworkStageEnd(*m));
  StageEndKeys(host, {"Down", "Return"});
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(FinishService(*m, 2));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: countdown go", 2, 120));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: network result ", 4, 150));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(ToNetworkStageEnd(*m, 2));

  // The rally's board: the same on both machines, two drivers, each total its two stages.
  const std::string key = "race: network rally result ";
  const std::vector<std::string> hostAll = Rows(hostRun.Log(), key);
  const std::vector<std::string> joinAll = Rows(joinRun.Log(), key);
  ASSERT_EQ(hostAll.size(), 4u) << hostRun.Log();
  ASSERT_EQ(joinAll.size(), 4u) << joinRun.Log();
  const std::vector<std::string> board(hostAll.end() - 2, hostAll.end());
  EXPECT_EQ(std::vector<std::string>(joinAll.end() - 2, joinAll.end()), board)
      << "host:\n" << RaceLines(hostRun.Log()) << "joiner:\n" << RaceLines(joinRun.Log());
  EXPECT_EQ(board[0].rfind("1 ", 0), 0u) << board[0];
  const std::map<std::string, long> stages = Totals(NetworkResults(hostRun.Log()));
  EXPECT_EQ(Totals(board), stages);
  EXPECT_EQ(stages.size(), 2u);
  // Nothing but the two chosen stages was driven.
  EXPECT_EQ(CountOf(hostRun.Log(), "race: countdown go"), 2u);

  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
}

// The menus a log showed after its last line holding `after`, in order.
std::vector<std::string> MenusAfter(const std::string& log, const std::string& after) {
  const size_t from = log.rfind(after);
  std::vector<std::string> menus;
  if (from == std::string::npos) return menus;
  const std::string key = "front end: menu ";
  for (size_t at = log.find(key, from); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t name = at + key.size();
    menus.push_back(log.substr(name, log.find('\n', name) - name));
  }
  return menus;
}

// A single stage with a time limit (game mode 10), set to its shortest limit, five
// minutes: the HUD's leader board shows; after the stage each machine shows the session's
// lobby list, the host's on OpenGL and the joiner's on SDL_GPU as pictures; the host's
// continue takes both machines back to the front end, where the results screen comes
// before the lobby.
TEST(Program, AfterATimeLimitedNetworkStageBothMachinesShowTheResultsFirst) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun::Options hostOptions = Driving(MachineOptions(ns, "port = 28620\n"));
  GameRun::Options joinOptions = Driving(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n"));
  testsupport::DrawBoth(hostOptions, joinOptions, {"network lobby"});
  GameRun hostRun(hostOptions);
  GameRun joinRun(joinOptions);
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));

  // The limit row stands at the remembered 10 minutes (index 6); five lefts make it 5.
  ASSERT_TRUE(MeetInTheLobby(host, joiner, "timed", 2, "NetMode10SetupMenu",
                             {"Down", "Down", "Left", "Left", "Left", "Left", "Left", "Down", "Return"}));
  host.Press("Down", 3);
  host.Press("Return");
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("front end: network start, game mode 10"));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: countdown go", 1, 150));
  // The HUD's board shows each machine's own name over its session best.
  EXPECT_TRUE(host.Logged("race: network record board aaa "));
  EXPECT_TRUE(joiner.Logged("race: network record board bbb "));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: slot 0 finished at ", 1, 150));
  // Each machine's script pages on from the lobby list.
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(testsupport::PageTo(*m, "network lobby"));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: stage screen network stage end\n", 1, 60));
  // The lobby list holds both players, each with the stage's time as the session's best.
  for (Machine* m : {&host, &joiner})
    EXPECT_TRUE(std::regex_search(m->run.Log(), std::regex("race: network lobby list: [ab]{3} 3 [0-9:.]{8} [ab]{3} 3 [0-9:.]{8}\n")))
        << m->run.Log();
  testsupport::ExpectNetworkShot(hostRun, "opengl", "network_lobby");
  testsupport::ExpectNetworkShot(joinRun, "sdl_gpu", "network_lobby");

  // Continue: down off the chat line, past leave and the main menu.
  StageEndKeys(host, {"Down", "Down", "Down", "Return"});
  for (Machine* m : {&host, &joiner}) {
    ASSERT_TRUE(m->Shown("NetResultsMenu"));
    const std::vector<std::string> menus = MenusAfter(m->run.Log(), "race: stage screen network stage end");
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus[0], "NetResultsMenu") << m->run.Log();
  }

  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
}

// Across networks as the network guide tells a new user: the host on one subnet, the
// joiner on another behind a router that no broadcast crosses. The joiner names the
// host's address under [net] peers (searching its own network as well), finds the game,
// joins it, and a chat line crosses both ways.
TEST(Program, AJoinerOnAnotherSubnetFindsTheHostByItsAddressAndJoins) {
  if (!testsupport::CanRouteNamespaces()) GTEST_SKIP() << "routed namespaces need root, ip and sysctl";
  testsupport::RoutedNamespaces nets;
  ASSERT_TRUE(nets.ok());
  GameRun hostRun(MachineOptions(nets.HostLauncher(), ""));
  GameRun joinRun(MachineOptions(nets.JoinerLauncher(), std::string("broadcast = 1\npeers = ") +
                                                            testsupport::RoutedNamespaces::kHostAddress + "\n"));
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));

  ASSERT_TRUE(MeetInTheLobby(host, joiner, "far", 1, "NetMode9SetupMenu", {"Up", "Up", "Return"}));
  joiner.Press("Up", 3);  // back to the chat line
  joiner.Type("hello");
  joiner.Press("Return");
  host.Type("welcome");
  host.Press("Return");
  for (Machine* m : {&host, &joiner}) {
    EXPECT_TRUE(m->Logged("net: chat line bbb > hello"));
    EXPECT_TRUE(m->Logged("net: chat line aaa > welcome"));
  }

  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
}

}  // namespace

#endif
