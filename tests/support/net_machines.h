// Programs in network namespaces of their own, driven by keys through the network screens:
// what the whole-program network tests share. Linux only; a test skips where namespaces
// cannot be made (they need root and ip).
#pragma once

#if defined(__linux__)
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/game_run.h"
#include "support/pictures.h"

namespace testsupport {

bool CanMakeNamespaces();
// Namespaces joined by a router as well (sysctl turns its forwarding on).
bool CanRouteNamespaces();

// A namespace holding only its loopback interface, up; removed with the object.
class LoopbackNamespace {
 public:
  LoopbackNamespace();
  ~LoopbackNamespace();
  LoopbackNamespace(const LoopbackNamespace&) = delete;
  LoopbackNamespace& operator=(const LoopbackNamespace&) = delete;
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  std::vector<std::string> Launcher() const;

  // Namespaces of an earlier run whose process died before it could remove them.
  static void RemoveLeftovers();

 private:
  std::string name_;
  bool made_ = false, ok_ = false;
};

// Two machines on different subnets with a third between them as their router, each in a
// namespace of its own: the host at 10.1.0.2/24, the joiner at 10.2.0.2/24, each routed
// through the router's address on its side (.1). A broadcast stays on its own subnet.
class RoutedNamespaces {
 public:
  RoutedNamespaces();
  ~RoutedNamespaces();
  RoutedNamespaces(const RoutedNamespaces&) = delete;
  RoutedNamespaces& operator=(const RoutedNamespaces&) = delete;
  bool ok() const { return ok_; }
  std::vector<std::string> HostLauncher() const;
  std::vector<std::string> JoinerLauncher() const;
  static constexpr const char* kHostAddress = "10.1.0.2";

 private:
  std::string host_, joiner_, router_;
  std::vector<std::string> made_;
  bool ok_ = false;
};

// A program run in `launcher` (a namespace's) on the null back end, 640x480, with `net`
// added under [net] (broadcast and the overlay network off unless it says otherwise).
GameRun::Options MachineOptions(const std::vector<std::string>& launcher, const std::string& net);
inline GameRun::Options MachineOptions(const LoopbackNamespace& ns, const std::string& net) {
  return MachineOptions(ns.Launcher(), net);
}

// Presses keys on one machine and waits for the menus it shows.
struct Machine {
  GameRun& run;
  void Press(const char* key, int times = 1);
  void Type(const std::string& text);
  // The n-th showing of the menu.
  bool Shown(const std::string& menu, size_t n = 1);
  // From the main menu: the network item, a new driver "aaa" (or three letters on the
  // key `skip` presses right of the first), the first connection.
  bool ToSessionList(int skip = 0);
  // From the session list: search until `sessions` are found, join the first, give the password.
  bool Join(const std::string& password, int sessions = 1);
  // Waits for the n-th line holding `text`.
  bool Logged(const std::string& text, size_t n = 1, double seconds = 20);
};

// Each machine past its title to the main menu and past the menu's slide in, whose keys
// are not read (a slide that lasts longer on a busy machine).
bool ToMainMenus(std::initializer_list<GameRun*> runs);

// From the front end to the lobby on two machines: "aaa" hosts `name` of the game type
// `type` places right of the first (no password) and sets it up with `setup` on its
// set-up screen, then "bbb" joins and gets ready.
bool MeetInTheLobby(Machine& host, Machine& joiner, const std::string& name, int type, const std::string& setupMenu,
                    const std::vector<const char*>& setup);

// The last "network set-up" line of a log: the session words and the tables' digest.
std::string Agreement(const std::string& log);

// The stage's result board a machine's race trace wrote: "place name time" rows.
std::vector<std::string> NetworkResults(const std::string& log);

// Pages the screens over the replay with the confirm key up to the n-th showing of the
// screen the race trace names `screen` (ToNetworkStageEnd: the network stage-end menu).
bool PageTo(Machine& m, const std::string& screen, size_t n = 1);
inline bool ToNetworkStageEnd(Machine& m, size_t n = 1) { return PageTo(m, "network stage end", n); }

// Full throttle from the green light, a right turn at the corner (the sample car's line).
GameRun::Options Driving(GameRun::Options o);

// A machine's script from its first network list on: each list of `screens` (as the
// race trace names them) dumped once it shows, then paged; the stage-end menu dumped
// once the letter `typed` (when given) is queued on its chat line. (Keys from the test
// would race the dumps.)
std::string DumpNetworkLists(std::initializer_list<const char*> screens, const char* typed);

// Both machines draw, the host on OpenGL and the joiner on SDL_GPU, and each dumps
// `screens` by its script (DumpNetworkLists) as they show.
void DrawBoth(GameRun::Options& host, GameRun::Options& joiner, std::initializer_list<const char*> screens);

// A machine's dump `name` at 640x480 drawn on `api`: the screen's own drawing, every
// pixel that no text, bar or box lit taken as the panel's colour, against its reviewed
// golden "net_API_NAME".
Picture ExpectNetworkShot(const GameRun& run, const std::string& api, const std::string& name);

}  // namespace testsupport
#endif
