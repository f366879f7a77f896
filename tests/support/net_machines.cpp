#include "support/net_machines.h"

#if defined(__linux__)
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/pictures.h"
#include "support/support.h"

namespace testsupport {

namespace {

constexpr const char* kIp = "/usr/sbin/ip";
constexpr const char* kSysctl = "/usr/sbin/sysctl";

bool Run(const std::vector<std::string>& args) {
  RunResult r = RunProgram(args[0], {args.begin() + 1, args.end()}, {}, 20);
  if (r.exitCode != 0) ADD_FAILURE() << args[0] << " " << args[1] << ": " << r.out;
  return r.exitCode == 0;
}

}  // namespace

bool CanMakeNamespaces() { return geteuid() == 0 && access(kIp, X_OK) == 0; }
bool CanRouteNamespaces() { return CanMakeNamespaces() && access(kSysctl, X_OK) == 0; }

LoopbackNamespace::LoopbackNamespace() {
  RemoveLeftovers();
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  name_ = "skv-" + std::to_string(getpid()) + "-fe" + std::to_string(tick % 1000000);
  made_ = Run({kIp, "netns", "add", name_});
  ok_ = made_ && Run({kIp, "-n", name_, "link", "set", "lo", "up"});
}

LoopbackNamespace::~LoopbackNamespace() {
  if (made_) Run({kIp, "netns", "del", name_});
}

std::vector<std::string> LoopbackNamespace::Launcher() const { return {kIp, "netns", "exec", name_}; }

void LoopbackNamespace::RemoveLeftovers() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("skv-", 0) != 0) continue;
    const long pid = std::atol(name.c_str() + 4);
    if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      Run({kIp, "netns", "del", name});
  }
}

namespace {

std::string NamespaceName(const char* role) {
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  return "skv-" + std::to_string(getpid()) + "-" + role + std::to_string(tick % 1000000);
}

}  // namespace

RoutedNamespaces::RoutedNamespaces() {
  LoopbackNamespace::RemoveLeftovers();
  host_ = NamespaceName("h");
  joiner_ = NamespaceName("j");
  router_ = NamespaceName("r");
  for (const std::string& ns : {host_, joiner_, router_}) {
    if (!Run({kIp, "netns", "add", ns})) return;
    made_.push_back(ns);
    if (!Run({kIp, "-n", ns, "link", "set", "lo", "up"})) return;
  }
  // One link from the router into each machine's namespace, its far end there named eth0.
  struct Side {
    const std::string& ns;
    const char* link;
    const char* subnet;
  };
  for (const Side& side : {Side{host_, "rh", "10.1.0."}, Side{joiner_, "rj", "10.2.0."}}) {
    const std::string router = std::string(side.subnet) + "1";
    const std::vector<std::vector<std::string>> steps = {
        {kIp, "-n", router_, "link", "add", side.link, "type", "veth", "peer", "name", "eth0", "netns", side.ns},
        {kIp, "-n", router_, "addr", "add", router + "/24", "dev", side.link},
        {kIp, "-n", router_, "link", "set", side.link, "up"},
        {kIp, "-n", side.ns, "addr", "add", std::string(side.subnet) + "2/24", "dev", "eth0"},
        {kIp, "-n", side.ns, "link", "set", "eth0", "up"},
        {kIp, "-n", side.ns, "route", "add", "default", "via", router},
    };
    for (const auto& step : steps)
      if (!Run(step)) return;
  }
  ok_ = Run({kIp, "netns", "exec", router_, kSysctl, "-q", "-w", "net.ipv4.ip_forward=1"});
}

RoutedNamespaces::~RoutedNamespaces() {
  for (const std::string& ns : made_) Run({kIp, "netns", "del", ns});
}

std::vector<std::string> RoutedNamespaces::HostLauncher() const { return {kIp, "netns", "exec", host_}; }
std::vector<std::string> RoutedNamespaces::JoinerLauncher() const { return {kIp, "netns", "exec", joiner_}; }

GameRun::Options MachineOptions(const std::vector<std::string>& launcher, const std::string& net) {
  GameRun::Options o;
  o.firstProfile = false;  // each machine's driver comes from its own set-up
  o.width = o.windowWidth = 640;
  o.height = o.windowHeight = 480;
  o.api = "null";
  o.ini = "[input]\nkey_repeat_delay = 5000\n[net]\nbroadcast = 0\ntailscale = 0\n" + net;
  o.launcher = launcher;
  o.env["SKARVOLD_DEMO_IDLE_MS"] = "600000";  // one machine waits on the main menu for the other
  return o;
}

void Machine::Press(const char* key, int times) {
  // The menus read the arrows from the keys' state once a frame: on a busy machine a
  // frame outlasts a tap, so they are held. Letters and Return arrive as typed
  // characters, which a tap gives (held, they could repeat).
  const std::string name = key;
  const bool arrow = name == "Up" || name == "Down" || name == "Left" || name == "Right";
  for (int i = 0; i < times; ++i) {
    if (arrow) {
      run.Press(key, 200, 100);
    } else {
      run.Tap(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
}

void Machine::Type(const std::string& text) {
  for (char c : text) Press(c == ' ' ? "space" : std::string(1, c).c_str());
}

bool Machine::Shown(const std::string& menu, size_t n) {
  const std::string line = "front end: menu " + menu + "\n";
  const bool seen = WaitFor([&] { return CountOf(run.Log(), line) >= n; }, 30);
  EXPECT_TRUE(seen) << "showing " << n << " of " << menu << "\n" << run.Log();
  return seen;
}

bool Machine::ToSessionList(int skip) {
  if (!Shown("MainMenu")) return false;
  Press("Right", 2);
  Press("Return");
  if (!Shown("PlayerSetupMenu")) return false;
  Press("Return");  // no profile
  if (!Shown("DriverCodeMenu")) return false;
  Press("Right", skip);
  Press("Return", 4);  // three letters, then the end key
  if (!Shown("NetConnectionMenu")) return false;
  Press("Return");
  return Shown("NetSessionsMenu");
}

bool Machine::Join(const std::string& password, int sessions) {
  Press("Return");  // search
  const std::string found = "front end: " + std::to_string(sessions) + " network sessions found";
  EXPECT_TRUE(run.WaitSeen(found, 20)) << run.Log();
  Press("Return");  // into the list
  Press("Return");  // join the selected session
  if (!Shown("NetPasswordMenu")) return false;
  Type(password);
  Press("Return");
  return Shown("NetLobbyMenu");
}

bool Machine::Logged(const std::string& text, size_t n, double seconds) {
  const bool seen = WaitFor([&] { return CountOf(run.Log(), text) >= n; }, seconds);
  EXPECT_TRUE(seen) << "line " << n << " with " << text << "\n" << run.Log();
  return seen;
}

std::string Agreement(const std::string& log) {
  std::string last;
  static const std::regex line("front end: network set-up ([0-9a-f]{8} [0-9a-f]{8}, tables [0-9a-f]{8})");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    last = (*it)[1];
  return last;
}

std::vector<std::string> NetworkResults(const std::string& log) {
  std::vector<std::string> rows;
  const std::string key = "race: network result ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t from = at + key.size();
    rows.push_back(log.substr(from, log.find('\n', from) - from));
  }
  return rows;
}

bool PageTo(Machine& m, const std::string& screen, size_t n) {
  const std::string line = "race: stage screen " + screen + "\n";
  auto reached = [&] { return CountOf(m.run.Log(), line) >= n; };
  // A press goes on as soon as the last one showed its screen; one that fell in a fade
  // and showed nothing is made again after a while.
  for (int i = 0; i < 12 && !reached(); ++i) {
    const size_t screens = CountOf(m.run.Log(), "race: stage screen ");
    m.run.Press("Return", 150, 0);
    if (WaitFor([&] { return CountOf(m.run.Log(), "race: stage screen ") > screens; }, 4))
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return m.Logged(line, n);
}

GameRun::Options Driving(GameRun::Options o) {
  o.inputScript = "125 Up down\n320 Right down\n400 Right up\n1100 Up up\n";
  return o;
}

bool ToMainMenus(std::initializer_list<GameRun*> runs) {
  // No press at the titles: while one machine is walked past its title the others may
  // already have left theirs, and a Return would pick the main menu's first item there.
  for (GameRun* run : runs)
    if (!run->ToFrontEnd(false)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  return true;
}

bool MeetInTheLobby(Machine& host, Machine& joiner, const std::string& name, int type, const std::string& setupMenu,
                    const std::vector<const char*>& setup) {
  if (!host.ToSessionList()) return false;
  host.Press("Down");
  host.Press("Return");
  if (!host.Shown("NetHostMenu")) return false;
  host.Type(name);
  host.Press("Down");
  host.Press("Right", type);
  host.Press("Down", type == 2 || type == 4 ? 4 : 5);  // the timed types have no finish wait
  host.Press("Return");
  if (!host.Shown(setupMenu)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // keys in the screen's slide are not read
  for (const char* key : setup) host.Press(key);
  if (!host.Shown("NetLobbyMenu") || !joiner.ToSessionList(1)) return false;
  joiner.Press("Return");
  if (!joiner.Logged("front end: 1 network sessions found")) return false;
  joiner.Press("Return", 2);
  if (!joiner.Shown("NetLobbyMenu")) return false;
  joiner.Press("Down", 3);
  joiner.Press("Left");  // ready
  return host.Logged("front end: the race can be started", 2);
}

std::string DumpNetworkLists(std::initializer_list<const char*> screens, const char* typed) {
  std::string s;
  for (const char* screen : screens) {
    std::string name = screen;
    std::replace(name.begin(), name.end(), ' ', '_');
    s += std::string("wait race: stage screen ") + screen + "\n30 dump " + name + "\n40 Return down\n42 Return up\n";
  }
  if (typed == nullptr) return s;
  return s + "wait input: character " + std::to_string(static_cast<int>(*typed)) + " queued\n30 dump network_stage_end\n";
}

void DrawBoth(GameRun::Options& host, GameRun::Options& joiner, std::initializer_list<const char*> screens) {
  for (GameRun::Options* o : {&host, &joiner}) {
    o->namedDumps = true;
    o->inputScript += DumpNetworkLists(screens, nullptr);
  }
  host.api = "opengl";
  joiner.api = "sdl_gpu";
}

namespace {
// The screen's own drawing over a still panel. The replay behind the translucent panel
// is wherever the machines' timing left it, so every pixel that no text, bar or box lit
// takes the panel's colour. Under the panel (alpha 191) and a chat box (white, alpha 32)
// a pixel's red stays at 162 or below and its blue at 201 or below, whatever lies behind;
// white and blue-grey texts, white bars and the orange place box pass one of the two.
Picture Overlay(Picture p) {
  for (uint32_t& c : p.pixels)
    if ((c >> 16 & 0xFF) <= 170 && (c & 0xFF) <= 208) c = 0x7280AE;
  return p;
}
}  // namespace

Picture ExpectNetworkShot(const GameRun& run, const std::string& api, const std::string& name) {
  SCOPED_TRACE(name);
  const std::filesystem::path path = run.dumps() / (name + ".bmp");
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(path); }, 30)) << run.Log();
  const Picture shot = LoadBmp(path);
  if (shot.width != 640 || shot.height != 480) {
    ADD_FAILURE() << "no dump at 640x480";
    return {};
  }
  ExpectLikeGolden(Shrink(Overlay(shot), 2), "net_" + api + "_" + name, 24, 0.004);
  return shot;
}

}  // namespace testsupport
#endif
