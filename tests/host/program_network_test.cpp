// Running programs in a network namespace of their own with only the loopback interface,
// driven from the front end's screens: one hosts a session with a name, game type, most
// players and password; the others find it in their session lists, give its password and
// meet in the lobby, where they chat, choose cars and get ready, and the host starts the
// race for all. The namespace is named after this run and removed when the test ends; the
// test skips where namespaces cannot be made.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/net_machines.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::Agreement;
using testsupport::CanMakeNamespaces;
using testsupport::CountOf;
using testsupport::DumpNetworkLists;
using testsupport::Driving;
using testsupport::ExpectNetworkShot;
using testsupport::GameRun;
using testsupport::LoopbackNamespace;
using testsupport::Machine;
using testsupport::MachineOptions;
using testsupport::MeetInTheLobby;
using testsupport::ToMainMenus;
using testsupport::NetworkResults;
using testsupport::ToNetworkStageEnd;

TEST(Program, ANetworkSessionIsHostedAndJoinedWithItsPasswordFromTheScreens) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun hostRun(MachineOptions(ns, "port = 28620\n"));
  GameRun joinRun(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n"));
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  // Both past their title screens before either walks: a title left waiting moves on by itself.
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));

  ASSERT_TRUE(host.ToSessionList());
  host.Press("Down");
  host.Press("Return");
  ASSERT_TRUE(host.Shown("NetHostMenu"));
  ASSERT_TRUE(hostRun.WaitSeen("net: hosting", 10)) << hostRun.Log();
  host.Type("lan cup");
  host.Press("Down");
  host.Press("Right");  // game type 1: mode 9
  host.Press("Down", 2);
  host.Press("Left", 2);  // six players
  host.Press("Down");
  host.Type("pw1");
  host.Press("Down", 2);
  host.Press("Return");
  ASSERT_TRUE(host.Shown("NetMode9SetupMenu"));
  EXPECT_TRUE(hostRun.Seen("front end: network session \"lan cup\" created, game mode 9, finish wait "));
  EXPECT_TRUE(hostRun.Seen(", players 6, with a password")) << hostRun.Log();

  ASSERT_TRUE(joiner.ToSessionList());
  joiner.Press("Return");  // search
  ASSERT_TRUE(joinRun.WaitSeen("front end: 1 network sessions found", 20)) << joinRun.Log();
  joiner.Press("Return");  // into the list
  joiner.Press("Return");  // join the selected session
  ASSERT_TRUE(joiner.Shown("NetPasswordMenu"));
  joiner.Type("pw2");
  joiner.Press("Return");
  ASSERT_TRUE(joinRun.WaitSeen("front end: the session refused the password", 20)) << joinRun.Log();
  // The screen stays, emptied; the host makes this address wait a second after a miss.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  joiner.Type("pw1");
  joiner.Press("Return");
  ASSERT_TRUE(joinRun.WaitSeen("front end: joined a network session, game mode 9", 20)) << joinRun.Log();
  EXPECT_TRUE(joiner.Shown("NetLobbyMenu"));
  EXPECT_TRUE(hostRun.WaitSeen("net: machine 2 joined", 10)) << hostRun.Log();

  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
  // The name is remembered for the next session; the password never reaches a file or the log.
  const std::string stored = testsupport::ReadText(hostRun.user() / "Configuration" / "GameInfo.rcf");
  EXPECT_NE(stored.find("lan cup"), std::string::npos);
  EXPECT_EQ(stored.find("pw1"), std::string::npos);
  EXPECT_EQ(hostRun.Log().find("pw1"), std::string::npos);
  EXPECT_EQ(joinRun.Log().find("pw1"), std::string::npos);
  EXPECT_EQ(joinRun.Log().find("pw2"), std::string::npos);
}

// Three machines: the host and two joiners in one lobby. Each chats, each takes another
// car and gearbox, and every machine sees the others' choices; the start item is offered
// to the host only once both joiners are ready; the host starts, and all three reach the
// race's start with the same session settings and weather.
TEST(Program, ThreeMachinesMeetInTheLobbyChooseTheirCarsGetReadyAndStartTogether) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun hostRun(MachineOptions(ns, "port = 28620\n"));
  GameRun aRun(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n"));
  GameRun bRun(MachineOptions(ns, "port = 28622\npeers = 127.0.0.1:28620\n"));
  ASSERT_TRUE(hostRun.ok() && aRun.ok() && bRun.ok());
  Machine host{hostRun}, a{aRun}, b{bRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &aRun, &bRun}));

  // The host: "cup", game type 1 (one stage, mode 9), eight players, password "pw"; the
  // set-up as it stands, then the lobby.
  ASSERT_TRUE(host.ToSessionList());
  host.Press("Down");
  host.Press("Return");
  ASSERT_TRUE(host.Shown("NetHostMenu"));
  host.Type("cup");
  host.Press("Down");
  host.Press("Right");
  host.Press("Down", 3);
  host.Type("pw");
  host.Press("Down", 2);
  host.Press("Return");
  ASSERT_TRUE(host.Shown("NetMode9SetupMenu"));
  host.Press("Up", 2);  // from the rally past back to start
  host.Press("Return");
  ASSERT_TRUE(host.Shown("NetLobbyMenu"));
  // Every driver plays under the code typed in the set-up.
  EXPECT_TRUE(host.Logged("front end: network player \"aaa\", car 0"));
  // A lone host may start at once.
  EXPECT_TRUE(host.Logged("front end: the race can be started"));
  ASSERT_TRUE(a.ToSessionList(1));
  ASSERT_TRUE(a.Join("pw"));
  ASSERT_TRUE(host.Logged("net: machine 2 joined"));
  ASSERT_TRUE(b.ToSessionList(2));
  ASSERT_TRUE(b.Join("pw"));
  ASSERT_TRUE(host.Logged("net: machine 3 joined"));
  EXPECT_TRUE(a.Logged("front end: network player \"bbb\""));
  EXPECT_TRUE(b.Logged("front end: network player \"ccc\""));
  EXPECT_TRUE(host.Logged("front end: the start waits for every player"));

  // Everyone's line reaches every machine, with its sender's name.
  host.Type("hi all");
  host.Press("Return");
  a.Type("hello");
  a.Press("Return");
  b.Type("ready soon");
  b.Press("Return");
  for (Machine* m : {&host, &a, &b}) {
    EXPECT_TRUE(m->Logged("net: chat line aaa > hi all"));
    EXPECT_TRUE(m->Logged("net: chat line bbb > hello"));
    EXPECT_TRUE(m->Logged("net: chat line ccc > ready soon"));
  }

  // Down leaves the chat line for the car; right takes the next open car (4), then the
  // other gearbox (a new driver's is the automatic). Each change reaches the other two machines.
  for (Machine* m : {&host, &a, &b}) {
    m->Press("Down");
    m->Press("Right");
    m->Press("Down");
    m->Press("Right");
  }
  ASSERT_TRUE(host.Logged("car 4, MT, not ready", 2));
  ASSERT_TRUE(a.Logged("car 4, MT, ready", 1));
  ASSERT_TRUE(a.Logged("car 4, MT, not ready", 1));
  ASSERT_TRUE(b.Logged("car 4, MT, ready", 1));
  ASSERT_TRUE(b.Logged("car 4, MT, not ready", 1));

  // Ready on the joiners (value 0); the host's start item comes only after both.
  a.Press("Down");
  a.Press("Left");
  ASSERT_TRUE(host.Logged("car 4, MT, ready", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(CountOf(hostRun.Log(), "front end: the race can be started"), 1u) << hostRun.Log();
  b.Press("Down");
  b.Press("Left");
  ASSERT_TRUE(host.Logged("front end: the race can be started", 2));
  host.Press("Down");
  host.Press("Return");

  for (Machine* m : {&host, &a, &b}) EXPECT_TRUE(m->Logged("front end: network start, game mode 9"));
  for (Machine* m : {&host, &a, &b}) ASSERT_TRUE(m->Logged("front end: network set-up ", 1, 30));
  const std::string agreed = Agreement(hostRun.Log());
  EXPECT_FALSE(agreed.empty());
  EXPECT_EQ(Agreement(aRun.Log()), agreed) << aRun.Log();
  EXPECT_EQ(Agreement(bRun.Log()), agreed) << bRun.Log();

  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(aRun.Quit(60), 0) << aRun.Output();
  EXPECT_EQ(bRun.Quit(60), 0) << bRun.Output();
}

// What follows the last line of a log that starts with `key`; "" when none does.
std::string LastLine(const std::string& log, const std::string& key) {
  const size_t at = log.rfind(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return log.substr(from, log.find('\n', from) - from);
}

// From the front end to the race on two machines: "aaa" hosts a session without a
// password, game type 1 (one stage; 0 a rally, game mode 8; 2 against a time limit,
// game mode 10) with the set-up as it stands; "bbb" joins and gets ready; the host starts.
bool StartDuel(Machine& host, Machine& joiner, int type = 1) {
  std::vector<const char*> setup = {"Up", "Up", "Return"};
  if (type == 0) setup.insert(setup.begin(), "Return");  // the rally's first stage on: the sample's set-up has none
  if (!MeetInTheLobby(host, joiner, "duel", type, "NetMode" + std::to_string(8 + type) + "SetupMenu", setup))
    return false;
  host.Press("Down", 3);
  host.Press("Return");
  return true;
}

// The faint boxes the overlay leaves out, found by their edges: a box (white, alpha 32)
// lightens what lies under it, so along each side nearly every pixel just inside is
// lighter than its neighbour just outside. x, y, w, h at 640x480.
void ExpectFaintBox(const testsupport::Picture& p, int x, int y, int w, int h) {
  auto light = [&](int px, int py) {
    const uint32_t c = p.At(px, py);
    return static_cast<int>((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF));
  };
  int lighter = 0, total = 0;
  auto side = [&](int inX, int inY, int outX, int outY) {
    ++total;
    if (light(inX, inY) > light(outX, outY)) ++lighter;
  };
  for (int i = 4; i < h - 4; ++i) {
    side(x + 1, y + i, x - 2, y + i);
    side(x + w - 2, y + i, x + w + 1, y + i);
  }
  for (int i = 4; i < w - 4; ++i) {
    side(x + i, y + 1, x + i, y - 2);
    side(x + i, y + h - 2, x + i, y + h + 1);
  }
  EXPECT_GT(lighter, total * 9 / 10) << "box at " << x << "," << y << " " << w << "x" << h;
}

// The stage-end menu's chat box, typing box and leader board's box.
void ExpectStageEndBoxes(const testsupport::Picture& end) {
  if (end.pixels.empty()) return;
  for (const auto& [x, y, w, h] : {std::array{38, 85, 425, 110}, {38, 205, 425, 30}, {473, 85, 130, 270}})
    ExpectFaintBox(end, x, y, w, h);
}

// The pilot from 3 s after the green light: the joiner sets off once the host's car has
// left the start, and the pilot, faster than the host's fixed line, wins by some 13 s
// every run, so the board's order and texts hold from run to run.
GameRun::Options Trailing(GameRun::Options o) {
  o.inputScript = "200 pilot on\nwait race: slot 0 finished at\n1 pilot off\n";
  return o;
}

// Two machines race the sample stage in game mode 9 (the host on a fixed line, the
// joiner's pilot trailing it): each waits for the other's time, both show the same board
// of results, at the network stage-end menu a line typed on one reaches the other, and
// the host's continue brings both back to the lobby. The host draws on SDL_GPU: its stage
// results and its stage-end menu with lines from both machines in the chat box and one
// being typed are pictures.
TEST(Program, TwoMachinesRaceTheSampleStageAgreeOnTheResultsChatAtTheStageEndAndMeetAgainInTheLobby) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun::Options hostOptions = Driving(MachineOptions(ns, "port = 28620\n"));
  hostOptions.api = "sdl_gpu";
  hostOptions.namedDumps = true;
  hostOptions.inputScript += DumpNetworkLists({"network results"}, "k");
  hostOptions.env["SKARVOLD_TRACE_INPUT"] = "1";  // the script waits for the typed letter
  GameRun hostRun(hostOptions);
  GameRun joinRun(Trailing(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n")));
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));

  ASSERT_TRUE(StartDuel(host, joiner));

  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: countdown go", 1, 120));
  // Each machine's board waits for the other's time, so both hold the same rows.
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: network result ", 2, 150));
  const std::vector<std::string> board = NetworkResults(hostRun.Log());
  ASSERT_EQ(board.size(), 2u) << hostRun.Log();
  EXPECT_EQ(NetworkResults(joinRun.Log()), board) << joinRun.Log();
  for (const char* name : {" aaa ", " bbb "})
    EXPECT_TRUE(board[0].find(name) != std::string::npos || board[1].find(name) != std::string::npos) << name;
  EXPECT_EQ(board[0].rfind("1 ", 0), 0u) << board[0];
  // The race HUD's network side: the standings board listed both players, and each
  // split was measured against the other machine's time there once it had come.
  for (Machine* m : {&host, &joiner}) {
    const std::string log = m->run.Log();
    EXPECT_TRUE(std::regex_search(log, std::regex("race: network standings 1 (aaa 2 bbb|bbb 2 aaa)\n"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("race: network split 1 time [0-9]+ best [0-9]+, (ahead|behind)\n")))
        << log;
  }

  // The screens over the replay are paged to the network stage-end menu, whose chat line
  // has the keys from the start; the host's script pages on from the stage results.
  ASSERT_TRUE(testsupport::PageTo(host, "network results"));
  ASSERT_TRUE(ToNetworkStageEnd(joiner));
  ASSERT_TRUE(host.Logged("race: stage screen network stage end\n", 1, 60));
  // On the way: the network stage results, the same rows on both, numbered from 1.
  const std::string results = LastLine(hostRun.Log(), "race: network stage results: ");
  EXPECT_TRUE(std::regex_match(results, std::regex("1 bbb [0-9:.]+ 2 aaa [0-9:.]+"))) << results;
  EXPECT_EQ(LastLine(joinRun.Log(), "race: network stage results: "), results);
  joiner.Type("good race");
  joiner.Press("Return");
  for (Machine* m : {&host, &joiner}) EXPECT_TRUE(m->Logged("net: chat line bbb > good race"));
  host.Type("again");
  host.Press("Return");
  for (Machine* m : {&host, &joiner}) EXPECT_TRUE(m->Logged("net: chat line aaa > again"));
  host.Type("ok");
  ExpectNetworkShot(hostRun, "sdl_gpu", "network_results");
  ExpectStageEndBoxes(ExpectNetworkShot(hostRun, "sdl_gpu", "network_stage_end"));

  // The host's continue (down off the chat line, past leave and the main menu) takes both
  // machines back to the lobby of a one-stage game, every joiner not ready again.
  // Taps a second apart: on a busy machine two taps in one slow frame count as one press.
  const size_t waits = CountOf(hostRun.Log(), "front end: the start waits for every player");
  for (const char* key : {"Down", "Down", "Down", "Return"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    host.Press(key);
  }
  for (Machine* m : {&host, &joiner}) EXPECT_TRUE(m->Shown("NetLobbyMenu", 2));
  EXPECT_TRUE(host.Logged("front end: the start waits for every player", waits + 1));

  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
}

// A network rally (game mode 8) of the sample's stage on two machines: the race HUD's
// standings board and split cues, then the stage results, the overall results and, the
// rally's last stage done, the rally standings with the winner's points, the same on
// both machines. The host draws on OpenGL: each list, and the stage-end menu with lines
// from both machines in its chat box, one being typed and the leader board, is a picture.
// The joiner draws on SDL_GPU: its overall results and rally standings are pictures.
TEST(Program, TwoMachinesRaceANetworkRallyAndShowItsStandingsScreens) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun::Options hostOptions = Driving(MachineOptions(ns, "port = 28620\n"));
  hostOptions.api = "opengl";
  hostOptions.namedDumps = true;
  hostOptions.inputScript += DumpNetworkLists({"network results", "network overall", "network rally standings"}, "k");
  hostOptions.env["SKARVOLD_TRACE_INPUT"] = "1";  // the script waits for the typed letter
  GameRun hostRun(hostOptions);
  GameRun::Options joinOptions = Trailing(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n"));
  joinOptions.api = "sdl_gpu";
  joinOptions.namedDumps = true;
  joinOptions.inputScript += DumpNetworkLists({"network results", "network overall", "network rally standings"}, nullptr);
  GameRun joinRun(joinOptions);
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));
  ASSERT_TRUE(StartDuel(host, joiner, 0));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: countdown go", 1, 120));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: network result ", 2, 150));
  for (Machine* m : {&host, &joiner}) {
    const std::string log = m->run.Log();
    EXPECT_TRUE(std::regex_search(log, std::regex("race: network standings 1 (aaa 2 bbb|bbb 2 aaa)\n"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("race: network split 1 time [0-9]+ best [0-9]+, (ahead|behind)\n")))
        << log;
  }
  // Each machine's script pages the lists from the stage results on.
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(testsupport::PageTo(*m, "network results"));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: stage screen network stage end\n", 1, 60));
  joiner.Type("gg");
  joiner.Press("Return");
  host.Type("bye");
  host.Press("Return");
  for (Machine* m : {&host, &joiner}) {
    EXPECT_TRUE(m->Logged("net: chat line bbb > gg"));
    EXPECT_TRUE(m->Logged("net: chat line aaa > bye"));
  }
  host.Type("ok");
  for (const char* list : {"race: network stage results: ", "race: network overall results: "}) {
    const std::string shown = LastLine(hostRun.Log(), list);
    EXPECT_TRUE(std::regex_match(shown, std::regex("1 bbb [0-9:.]+ 2 aaa [0-9:.]+"))) << list << shown << "\n"
                                                                                     << hostRun.Log();
    EXPECT_EQ(LastLine(joinRun.Log(), list), shown) << list;
  }
  // One stage: the overall times are the stage's, and the winner alone has 3 points.
  EXPECT_EQ(LastLine(hostRun.Log(), "race: network overall results: "),
            LastLine(hostRun.Log(), "race: network stage results: "));
  const std::string standings = LastLine(hostRun.Log(), "race: network rally standings: ");
  EXPECT_EQ(standings, "1 bbb 3 2 aaa 0");
  EXPECT_EQ(LastLine(joinRun.Log(), "race: network rally standings: "), standings);
  for (const char* shot : {"network_results", "network_overall", "network_rally_standings"})
    ExpectNetworkShot(hostRun, "opengl", shot);
  ExpectStageEndBoxes(ExpectNetworkShot(hostRun, "opengl", "network_stage_end"));
  for (const char* shot : {"network_overall", "network_rally_standings"}) ExpectNetworkShot(joinRun, "sdl_gpu", shot);
  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
}

// A network lap race (game mode 11) of one lap on the sample's course, both cars driven
// by the pilot, the joiner's from 3 s after the green light: both machines show the same
// circuit results, the host's on OpenGL and the joiner's on SDL_GPU as pictures.
TEST(Program, TwoMachinesRaceANetworkLapRaceToItsCircuitResults) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun::Options hostOptions = MachineOptions(ns, "port = 28620\n");
  hostOptions.inputScript = "125 pilot on\nwait race: slot 0 finished at\n1 pilot off\n";
  GameRun::Options joinOptions = Trailing(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n"));
  testsupport::DrawBoth(hostOptions, joinOptions, {"network circuit results"});
  GameRun hostRun(hostOptions);
  GameRun joinRun(joinOptions);
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));
  // One lap: the laps row down from its three.
  ASSERT_TRUE(MeetInTheLobby(host, joiner, "laps", 3, "NetMode11SetupMenu", {"Down", "Left", "Left", "Down", "Return"}));
  host.Press("Down", 3);
  host.Press("Return");
  for (Machine* m : {&host, &joiner}) EXPECT_TRUE(m->Logged("front end: network start, game mode 11"));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: countdown go", 1, 120));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: network result ", 2, 150));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(testsupport::PageTo(*m, "network circuit results"));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: stage screen network stage end\n", 1, 60));
  const std::string shown = LastLine(hostRun.Log(), "race: network circuit results: ");
  EXPECT_TRUE(std::regex_match(shown, std::regex("1 aaa [0-9:.]+ 2 bbb [0-9:.]+"))) << hostRun.Log();
  EXPECT_EQ(LastLine(joinRun.Log(), "race: network circuit results: "), shown);
  ExpectNetworkShot(hostRun, "opengl", "network_circuit_results");
  ExpectNetworkShot(joinRun, "sdl_gpu", "network_circuit_results");
  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
}

// The same board in the lap game (game mode 12), whose leader holds the one running
// best lap.
TEST(Program, TwoMachinesInANetworkLapGameSeeTheLeaderBoard) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun hostRun(Driving(MachineOptions(ns, "port = 28620\n")));
  GameRun joinRun(Driving(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n")));
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));
  ASSERT_TRUE(StartDuel(host, joiner, 4));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: countdown go", 1, 120));
  EXPECT_TRUE(host.Logged("race: network record board aaa "));
  EXPECT_TRUE(joiner.Logged("race: network record board bbb "));
  EXPECT_EQ(hostRun.Quit(60), 0) << hostRun.Output();
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
}

// The host's program is killed mid-race: the joiner becomes the session's host, its pilot drives
// on to the finish, finds its own time the whole board (the lost player left the roster)
// and reaches the stage-end menu.
TEST(Program, AHostKilledMidRaceHandsTheSessionOnAndTheOtherMachineFinishes) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root and ip";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.ok());
  GameRun hostRun(Driving(MachineOptions(ns, "port = 28620\n")));
  GameRun joinRun(Trailing(MachineOptions(ns, "port = 28621\npeers = 127.0.0.1:28620\n")));
  ASSERT_TRUE(hostRun.ok() && joinRun.ok());
  Machine host{hostRun}, joiner{joinRun};
  ASSERT_TRUE(ToMainMenus({&hostRun, &joinRun}));
  ASSERT_TRUE(StartDuel(host, joiner));
  for (Machine* m : {&host, &joiner}) ASSERT_TRUE(m->Logged("race: countdown go", 1, 120));
  // At the green light, while the host's car still stands on its start place: the car it
  // leaves behind until the loss is noticed is then out of the other's way.
  ASSERT_GT(hostRun.pid(), 0u);
  ASSERT_EQ(kill(static_cast<pid_t>(hostRun.pid()), SIGKILL), 0);

  ASSERT_TRUE(joiner.Logged("net: this machine is the new host", 1, 60));
  ASSERT_TRUE(joiner.Logged("race: slot 0 finished at ", 1, 120));
  ASSERT_TRUE(joiner.Logged("race: network result ", 1, 60));
  const std::vector<std::string> board = NetworkResults(joinRun.Log());
  ASSERT_EQ(board.size(), 1u) << joinRun.Log();
  EXPECT_EQ(board[0].rfind("1 bbb ", 0), 0u) << board[0];
  ASSERT_TRUE(ToNetworkStageEnd(joiner));
  EXPECT_EQ(joinRun.Quit(60), 0) << joinRun.Output();
}

}  // namespace

#endif
