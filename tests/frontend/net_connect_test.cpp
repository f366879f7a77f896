// The connection, session-list, password and host screens over a scripted network: the
// list's selection follows its session by identifier, a session that leaves is never
// joined, joining and hosting lead where they should, and typed texts keep their rules.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/setup_internal.h"
#include "input/input.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace {

// A session the fake search can find. Giving just the identifier and name leaves the defaults: no
// flags, game mode 8, one player of at most eight.
struct FakeSession {
  uint8_t guid;  // the identifier's first byte; the rest stay 0
  std::string name;
  uint32_t flags = 0, mode = 8, players = 1, most = 8;
};

// What the screens asked of the network, and what it answers.
struct FakeNet {
  // The defaults describe a network on which each request succeeds, so a test sets only what
  // should go wrong. Results are what the fakes answer; counters and the last arguments are what
  // the tests read back. A value of -1 in initIndex, joinRow or joinable means that the call has
  // not been made.
  std::vector<FakeSession> found;
  int findResult = 1;
  int finds = 0, plainFinds = 0;
  int connections = 2, enumResult = 1, initResult = 1, initIndex = -1;
  int releases = 0;
  int joinResult = 1, wrongPassword = 0, joins = 0, joinRow = -1;
  std::string joinPassword;
  // The tests use index 0 as the session's game mode and index 2 as its finish wait. The fakes
  // index this array unchecked, so a slot number must be 0 to 2.
  uint32_t sessionUser[3] = {8, 0, 30};
  int createResult = 1, creates = 0, closes = 0, destroys = 0;
  int hostResult = 1, hosts = 0;
  std::string hostName, hostPassword;
  uint32_t hostMode = 0, sessionPlayers = 1;
  int maxResult = 1, joinable = -1;
  uint32_t maxPlayers = 0;
  std::string sessionName, sessionPassword;
};
// It has to be global because the fake functions capture nothing and have no other way to reach
// the state of the running test.
FakeNet gsNet;

// Rejects negative rows and a row equal to the count, so with an empty list no row is valid.
bool ValidRow(int row) { return row >= 0 && row < static_cast<int>(gsNet.found.size()); }

// Replaces only the network entries of the table and leaves the others as they were. The fakes
// look at gsNet when called, so a test can change an answer at any time without installing them
// again.
void InstallFakeNet(FrontEndImports& f) {
  f.netCreateInterface = [] { return 1; };
  f.netCreateLobby = [] { return 1; };
  f.netReleaseInterface = [] { ++gsNet.releases; };
  f.netReleaseLobby = [] {};
  f.netEnumConnections = [] { return gsNet.enumResult; };
  f.netGetConnectionCount = [] { return gsNet.connections; };
  f.netGetConnectionName = [](int i) -> const char* { return i == 0 ? "UDP" : i == 1 ? "Other" : nullptr; };
  f.netInitConnection = [](int i) {
    gsNet.initIndex = i;
    return gsNet.initResult;
  };
  f.netFindSessions = [](char* password) {
    // A search with a password pointer, even to an empty text, counts in finds; one with null
    // counts in plainFinds. This lets a test tell the list's running search from the single call
    // made when backing out.
    ++(password ? gsNet.finds : gsNet.plainFinds);
    return gsNet.findResult;
  };
  f.netGetFoundSessionCount = [] { return static_cast<int>(gsNet.found.size()); };
  f.netGetFoundSessionGuid = [](int row, uint8_t out[16]) {
    // A bad row returns 0 and leaves the caller's buffer untouched, so the result has to be
    // checked before the identifier is used.
    if (!ValidRow(row)) return 0;
    std::memset(out, 0, 16);
    out[0] = gsNet.found[row].guid;
    return 1;
  };
  f.netGetFoundSessionFlags = [](int row) { return ValidRow(row) ? gsNet.found[row].flags : 0u; };
  // The pointer leads into the found list and is good only until a test replaces that list.
  f.netGetFoundSessionName = [](int row) { return ValidRow(row) ? gsNet.found[row].name.c_str() : nullptr; };
  f.netGetFoundSessionUser = [](int row, int) { return ValidRow(row) ? gsNet.found[row].mode : 0u; };
  f.netGetFoundSessionMaxPlayers = [](int row) { return ValidRow(row) ? gsNet.found[row].most : 0u; };
  f.netGetPlayerCount = [](int row) {
    // A negative row stands for the session being hosted or joined, not one in the list, and
    // answers with sessionPlayers.
    return row < 0 ? gsNet.sessionPlayers : ValidRow(row) ? gsNet.found[row].players : 0u;
  };
  f.netHostSession = [](const char* name, const char* password, uint32_t mode, uint32_t, uint32_t, uint32_t,
                        uint32_t) {
    ++gsNet.hosts;
    // The texts are copied because the tests read them after the call. Null cannot be assigned to
    // a std::string, so an absent name or password must arrive as an empty text.
    gsNet.hostName = name;
    gsNet.hostPassword = password;
    gsNet.hostMode = mode;
    return gsNet.hostResult;
  };
  f.netJoinSession = [](int row, char* password, int* wrong) {
    ++gsNet.joins;
    gsNet.joinRow = row;
    gsNet.joinPassword = password;
    *wrong = gsNet.joinResult ? 0 : gsNet.wrongPassword;
    return gsNet.joinResult;
  };
  // The comma counts the call first and then returns 1 for success.
  f.netCloseSession = [] { return ++gsNet.closes, 1; };
  f.netSetJoinable = [](int allow) { gsNet.joinable = allow; };
  f.netSetSessionName = [](char* text) { gsNet.sessionName = text; };
  f.netSetSessionPassword = [](char* text) { gsNet.sessionPassword = text; };
  f.netSetMaxPlayers = [](uint32_t count) {
    gsNet.maxPlayers = count;
    return gsNet.maxResult;
  };
  f.netSetSessionUser = [](int which, uint32_t value) { gsNet.sessionUser[which] = value; };
  f.netGetSessionUser = [](int which) { return gsNet.sessionUser[which]; };
  f.netCreateLocalPlayer = [](const char*, const char*, const void*, uint32_t) {
    ++gsNet.creates;
    return gsNet.createResult;
  };
  f.netDestroyLocalPlayer = [] { return ++gsNet.destroys, 1; };
}

// Each letter makes one session whose identifier is the letter itself: "AB" gives 'A' with the
// name "game A" and 'B' with "game B". The order of the letters is the order of the rows, so
// rearranging them plays a search that returns the same sessions differently.
std::vector<FakeSession> Sessions(const std::string& guids) {
  std::vector<FakeSession> out;
  for (char g : guids) out.push_back({static_cast<uint8_t>(g), std::string("game ") + g});
  return out;
}

// Runs the network screens on the fake network. The tests call the screens' own update and confirm
// functions directly, so each step of the list happens exactly when a test asks for it.
class NetScreensTest : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The real table must be saved before the fakes go in, or teardown would put the fakes back.
    saved_ = gsFrontEndImports;
    // Clears answers and counters left by the previous test, since gsNet lives as long as the
    // program.
    gsNet = FakeNet{};
    InstallFakeNet(gsFrontEndImports);
  }
  void TearDown() override {
    // The table is restored before the base class tears down, so that runs with the entries its
    // own set-up left.
    gsFrontEndImports = saved_;
    PageTest::TearDown();
  }

  // One step of the list with these buttons newly pressed on the first controller.
  void ListStep(uint32_t pressed = 0) {
    ControllerSlot* slot = Input_GetSlot(0);
    // The press lasts for this one update and is cleared afterwards; otherwise a later step would
    // read the same button again and move the selection twice.
    slot->newPress = pressed;
    NetSessionsMenu_Update(page_);
    slot->newPress = 0;
  }
  // What a confirm does depends on the state: the first starts the search, the next takes the
  // focus into the list, and one with a session selected tries to join it.
  void Confirm() { NetSessionsMenu_OnJoin(page_, &page_->items[0]); }
  // Searching, the list focused and its first session selected.
  void FocusList() {
    // Each confirm needs a step after it: the first step fills the list, the second selects row 0.
    // The list must hold at least one session, or the checks at the end fail.
    Confirm();
    ListStep();
    Confirm();
    ListStep();
    ASSERT_TRUE(gbNetListFocus);
    ASSERT_TRUE(gbNetSelectionKnown);
  }
  // Gives the menu that has been asked for but not yet entered. The tests therefore call that
  // menu's enter function themselves when they want to go on.
  std::string Pending() const { return FrontEnd_GetMenuName(Menu_GetPending()); }
  // The first byte is enough, because the fake identifiers differ in no other.
  uint8_t SelectedGuid() const { return gsNetSelectedGuid[0]; }

  FrontEndImports saved_{};
};

TEST_F(NetScreensTest, TheConnectionScreenOffersTheConnectionsAndStartsTheChosenOne) {
  gsNet.connections = 2;
  Open("NetConnectionMenu");
  EXPECT_TRUE(gbNetConnectionOpen);
  // The number of options comes from the fake's connection count, and the option index doubles as
  // the connection index handed to the network below.
  EXPECT_EQ(Menu_FindItem(page_, 0)->optionCount, 2);
  Menu_FindItem(page_, 0)->optionIndex = 1;
  NetConnectionMenu_OnConnection(page_, Menu_FindItem(page_, 0));
  EXPECT_EQ(gsNet.initIndex, 1);
  EXPECT_EQ(Pending(), "NetSessionsMenu");
  // Leaving forward keeps the interface; backing out releases it once.
  NetConnectionMenu_Leave(page_, 0);
  EXPECT_EQ(gsNet.releases, 0);
  NetConnectionMenu_Leave(page_, 1);
  // The second backing out finds the connection already closed and must not release again, so the
  // count stays at 1.
  NetConnectionMenu_Leave(page_, 1);
  EXPECT_EQ(gsNet.releases, 1);
  EXPECT_FALSE(gbNetConnectionOpen);

  // No connection list: released again, and back to the player set-up.
  gsNet.enumResult = 0;
  // The interface is created but the enumeration answers 0. The release count goes from 1 to 2,
  // which shows that the interface just created is given back.
  NetConnectionMenu_Enter(page_, 0);
  EXPECT_FALSE(gbNetConnectionOpen);
  EXPECT_EQ(gsNet.releases, 2);
  EXPECT_EQ(Pending(), "PlayerSetupMenu");
}

TEST_F(NetScreensTest, TheSelectionFollowsItsSessionWhenTheListIsRefilled) {
  gsNet.found = Sessions("ABC");
  Open("NetSessionsMenu");
  // The first confirm only starts the search and changes the item's text; no session is selected
  // yet.
  Confirm();
  EXPECT_TRUE(gbNetSearching);
  EXPECT_EQ(page_->items[0].textId, 492);
  ListStep();
  EXPECT_EQ(gsNet.finds, 1);
  // Sessions have been found by now, but the list takes the focus only on the next confirm.
  EXPECT_FALSE(gbNetListFocus);
  Confirm();
  ListStep();
  EXPECT_EQ(gnNetSelectedSession, 0);
  EXPECT_EQ(SelectedGuid(), 'A');
  // With the list focused the menu's own cursor stands still: only confirm is left.
  ListStep();
  // All three groups of input must be masked out while the list has the focus, or up and down
  // would move the menu's cursor as well as the selection.
  EXPECT_EQ(page_->inputFlags & (kMenuInputMoves | kMenuInputChanges | kMenuInputBack), 0);
  EXPECT_EQ(page_->inputFlags & kMenuInputConfirm, kMenuInputConfirm);

  ListStep(kMenuDown);
  EXPECT_EQ(SelectedGuid(), 'B');
  ListStep(kMenuDown);
  ListStep(kMenuDown);  // already on the last row
  EXPECT_EQ(gnNetSelectedSession, 2);
  ListStep(kMenuUp);
  EXPECT_EQ(SelectedGuid(), 'B');

  // A new session ahead of it and the rest reordered: the selection stays on B.
  gsNet.found = Sessions("XCAB");
  // B was in row 1 and is now in row 3. Keeping the row number would have left the selection on C.
  ListStep();
  EXPECT_EQ(gnNetSelectedSession, 3);
  EXPECT_EQ(SelectedGuid(), 'B');
  EXPECT_TRUE(gbNetListFocus);
}

TEST_F(NetScreensTest, ASessionThatLeavesWhileSelectedIsNeverJoined) {
  gsNet.found = Sessions("ABC");
  Open("NetSessionsMenu");
  FocusList();
  ListStep(kMenuDown);
  ASSERT_EQ(SelectedGuid(), 'B');

  // B goes and C moves into its row: nothing stays selected and the list lets go.
  gsNet.found = Sessions("AC");
  // Row 1 still exists after the change but holds C. The step has to drop the selection instead of
  // passing it on to the session that moved up.
  ListStep();
  EXPECT_FALSE(gbNetSelectionKnown);
  EXPECT_EQ(gnNetSelectedSession, -1);
  EXPECT_FALSE(gbNetListFocus);
  Confirm();  // meant for B: takes the list again, joins nothing
  EXPECT_EQ(gsNet.joins, 0);
  // After the confirm this step starts again from the first row, as on first taking the list.
  ListStep();
  EXPECT_EQ(SelectedGuid(), 'A');

  // Another session in the selected row with the count unchanged: refused at the join.
  ListStep(kMenuDown);
  ASSERT_EQ(SelectedGuid(), 'C');
  // D sits in row 1 where C was and the count is still 2, so neither the row nor the count shows
  // the change. Only the identifier does.
  gsNet.found = Sessions("AD");
  ListStep();
  Confirm();
  EXPECT_EQ(gsNet.joins, 0);
  EXPECT_FALSE(gbNetSelectionKnown);
  // The refusal asks for no other screen either: the player stays on the list.
  EXPECT_EQ(Menu_GetPending(), nullptr);
}

TEST_F(NetScreensTest, FiveRowsShowAndTheTopFollowsTheSelection) {
  gsNet.found = Sessions("ABCDEFGH");
  Open("NetSessionsMenu");
  FocusList();
  EXPECT_EQ(gnNetListRows, 5);
  // Selected row after each press, and the first row shown then.
  const struct {
    uint32_t press;
    int selected, top;
  } steps[] = {{kMenuDown, 1, 0}, {kMenuDown, 2, 0}, {kMenuDown, 3, 0}, {kMenuDown, 4, 0}, {kMenuDown, 5, 1},
               {kMenuDown, 6, 2}, {kMenuUp, 5, 2},   {kMenuUp, 4, 2},   {kMenuUp, 3, 2},   {kMenuUp, 2, 2},
               {kMenuUp, 1, 1},   {kMenuUp, 0, 0}};
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(n++);
    ListStep(s.press);
    EXPECT_EQ(gnNetSelectedSession, s.selected);
    EXPECT_EQ(gnNetListTop, s.top);
  }
  gsNet.found = Sessions("AB");
  ListStep();
  // The selection is on A, which is still there, so only the number of rows shown drops, from five
  // to two.
  EXPECT_EQ(gnNetListRows, 2);
}

// The texts the screen queues, as the observer sees them.
struct DrawnText {
  std::string text;
  int x, y;
  uint32_t colour;
};
// Global because the observer's callback captures nothing. It keeps growing until cleared.
std::vector<DrawnText> gaDrawn;

TEST_F(NetScreensTest, TheListShowsTheFiveRowsFromItsTopInTheirColours) {
  gsNet.found = Sessions("ABCDEFG");
  // Row 5 gets values unlike the defaults of the other sessions, so the texts "3" and "6" can be
  // looked up without meeting another row's 1 or 8.
  gsNet.found[5].mode = 12;
  gsNet.found[5].players = 3;
  gsNet.found[5].most = 6;
  Open("NetSessionsMenu");
  FocusList();
  for (int i = 0; i < 5; ++i) ListStep(kMenuDown);
  ASSERT_EQ(gnNetSelectedSession, 5);
  ASSERT_EQ(gnNetListTop, 1);
  // Static, because the observer is registered by its address and must stay in place until it is
  // taken out at the end.
  static const FrontEndDrawObserver observer = {
      [](int, const char* text, int x, int y, uint32_t colour, int) { gaDrawn.push_back({text, x, y, colour}); },
      nullptr};
  // Returns the first text that matches, or null if it was not drawn. The pointer leads into
  // gaDrawn, so it must not be kept past the next clear or draw.
  auto drawn = [&](const std::string& text) -> const DrawnText* {
    for (const DrawnText& d : gaDrawn)
      if (d.text == text) return &d;
    return nullptr;
  };
  FrontEnd_SetDrawObserver(&observer);
  for (int focus = 1; focus >= 0; --focus) {
    SCOPED_TRACE(focus ? "focused" : "not focused");
    // The flag is set directly because backing out of the list would also drop the selection, and
    // the second pass needs the same rows and selection as the first.
    gbNetListFocus = static_cast<uint8_t>(focus);
    gaDrawn.clear();
    NetSessionsMenu_Display(page_);
    EXPECT_EQ(drawn("game A"), nullptr);  // above the top
    EXPECT_EQ(drawn("game G"), nullptr);  // below the fifth row
    // With the top at 1, rows 1 to 5 are the sessions B to F.
    for (int row = 1; row <= 5; ++row) {
      const std::string name = std::string("game ") + static_cast<char>('A' + row);
      const DrawnText* d = drawn(name);
      ASSERT_NE(d, nullptr) << name;
      EXPECT_EQ(d->x, FrontEnd_ScaleX(100));
      // The height depends on the place in the window, not in the list: row 1 is drawn at 100 and
      // row 5 at 100 + 20 * 4 = 180, before scaling.
      EXPECT_EQ(d->y, FrontEnd_ScaleY(100 + 20 * (row - 1)));
      // Without the focus each row takes colour 2, the selected one included. With it, the
      // selected row 5 takes colour 0 and the others colour 1.
      const int colour = !focus ? 2 : row == 5 ? 0 : 1;
      EXPECT_EQ(d->colour, gaMenuColours[colour]) << name;
    }
    // The selected row's game type, players and most players in their columns.
    const DrawnText* type = drawn(FrontEnd_GetNetGameTypeName(4));
    // Game types count from mode 8, so mode 12 has the name with index 4.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->x, FrontEnd_ScaleX(300));
    EXPECT_EQ(type->y, FrontEnd_ScaleY(180));
    const DrawnText* players = drawn("3");
    const DrawnText* most = drawn("6");
    ASSERT_TRUE(players && most);
    EXPECT_EQ(players->x, FrontEnd_ScaleX(450));
    EXPECT_EQ(most->x, FrontEnd_ScaleX(550));
  }
  // Taken out again so that later drawing no longer adds to gaDrawn.
  FrontEnd_SetDrawObserver(nullptr);
}

TEST_F(NetScreensTest, BackLeavesTheListAndALostNetworkLeavesTheScreen) {
  gsNet.found = Sessions("AB");
  Open("NetSessionsMenu");
  FocusList();
  ListStep(kMenuBackButton);
  EXPECT_FALSE(gbNetListFocus);
  EXPECT_FALSE(gbNetSearching);
  EXPECT_FALSE(gbNetSelectionKnown);
  // Backing out makes exactly one search call without a password pointer, apart from the searches
  // counted in finds.
  EXPECT_EQ(gsNet.plainFinds, 1);
  EXPECT_EQ(page_->items[0].textId, 511);
  // Remembers the count because the searches made while focusing are already in it.
  const int searches = gsNet.finds;
  ListStep();
  EXPECT_EQ(gsNet.finds, searches);  // idle: no search

  // Every session gone while focused: the list lets go.
  FocusList();
  // An empty list leaves no row to select, so the focus has to go back to the menu.
  gsNet.found.clear();
  ListStep();
  EXPECT_FALSE(gbNetListFocus);
  EXPECT_EQ(gnNetListRows, 0);

  gsNet.findResult = -2;
  // The list has lost the focus but the screen still searches, which is how this step gets to see
  // the -2.
  ListStep();
  EXPECT_EQ(Pending(), "NetConnectionMenu");
}

TEST_F(NetScreensTest, AJoinLeadsToTheLobbyThePasswordScreenOrAMessage) {
  // The last columns tell the failures apart. A wrong password keeps the network open for another
  // try, so closes stays 0, while the other failures after a join close the session. With no
  // player made the game mode is already 10, so it is taken over before the player is created;
  // mode 3 is turned down and leaves it at 8.
  const struct {
    const char* name;
    uint32_t flags;
    int joinResult, wrongPassword, createResult;
    uint32_t mode;
    const char* shown;
    int message, joins, closes, gameMode;
  } cases[] = {
      {"joined", 0, 1, 0, 1, 10, "NetLobbyMenu", 0, 1, 0, 10},
      {"asks for a password", 1, 1, 0, 1, 10, "NetPasswordMenu", 0, 0, 0, 8},
      {"refused for its password", 0, 0, 1, 1, 10, "NetPasswordMenu", 0, 1, 0, 8},
      {"refused", 0, 0, 0, 1, 10, "NetMessageMenu", 1, 1, 1, 8},
      {"no player made", 0, 1, 0, 0, 10, "NetMessageMenu", 3, 1, 1, 10},
      {"not a network mode", 0, 1, 0, 1, 3, "NetMessageMenu", 1, 1, 1, 8},
  };
  Open("NetSessionsMenu");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the counters between cases; the found list is emptied too and must be filled after
    // this line.
    gsNet = FakeNet{};
    gsNet.found = Sessions("AB");
    // Only the second session carries the flags, as the case moves down once and joins row 1.
    gsNet.found[1].flags = c.flags;
    gsNet.joinResult = c.joinResult;
    gsNet.wrongPassword = c.wrongPassword;
    gsNet.createResult = c.createResult;
    gsNet.sessionUser[0] = c.mode;
    // Differs from the 30 stored below, so a finish wait of 45 afterwards can only have come from
    // the session.
    gsNet.sessionUser[2] = 45;
    gnNetMessage = 0;
    GameInfo_SetGameMode(8);
    GameInfo_SetNetFinishWait(30);
    // Clears the menu asked for by the previous case, which could otherwise pass for this one's
    // result.
    Menu_ResetNavigator();
    NetSessionsMenu_Enter(page_, 0);
    FocusList();
    ListStep(kMenuDown);
    Confirm();
    EXPECT_EQ(Pending(), c.shown);
    EXPECT_EQ(gnNetMessage, c.message);
    EXPECT_EQ(gsNet.joins, c.joins);
    EXPECT_EQ(gsNet.closes, c.closes);
    EXPECT_FALSE(gbNetSearching);
    // A session marked as needing a password is not tried first, so in that case there is no join
    // whose arguments could be checked.
    if (c.joins) {
      EXPECT_EQ(gsNet.joinRow, 1);
      EXPECT_EQ(gsNet.joinPassword, "");
    }
    EXPECT_EQ(GameInfo_GetGameMode(), c.gameMode);
    if (std::string(c.shown) == "NetLobbyMenu") {
      EXPECT_EQ(GameInfo_GetNetFinishWait(), 45);
      // The lobby's parent is set at the join and leads back to the session list.
      EXPECT_EQ(FrontEnd_GetNetLobbyMenu()->parent, page_);
      EXPECT_EQ(gbNetLocalReady, 0);
    }
  }
}

TEST_F(NetScreensTest, ThePasswordScreenJoinsWithWhatWasTyped) {
  gsNet.found = Sessions("AB");
  gsNet.found[0].flags = 1;
  Open("NetSessionsMenu");
  FocusList();
  Confirm();
  ASSERT_EQ(Pending(), "NetPasswordMenu");
  Menu* password = FrontEnd_FindMenu("NetPasswordMenu");
  // Text from an earlier visit, put there to show that entering the screen empties the field.
  std::strcpy(gsNetJoinPassword, "left over");
  NetPasswordMenu_Enter(password, 0);
  EXPECT_STREQ(gsNetJoinPassword, "");
  // One character is queued for each update. The text mixes a capital, small letters, a space and
  // a digit, all of which the field accepts.
  for (char c : std::string("Open 1")) {
    Input_PushChar(c);
    NetPasswordMenu_Update(password);
  }
  EXPECT_STREQ(gsNetJoinPassword, "Open 1");

  gsNet.joinResult = 0;
  gsNet.wrongPassword = 1;
  NetPasswordMenu_OnJoin(password, &password->items[0]);
  EXPECT_EQ(gsNet.joinPassword, "Open 1");
  EXPECT_EQ(Pending(), "NetPasswordMenu");
  // After a wrong password the network stays open and the same screen is asked for, so the second
  // try below works without a new search.
  EXPECT_EQ(gsNet.closes, 0);

  gsNet.joinResult = 1;
  NetPasswordMenu_OnJoin(password, &password->items[0]);
  // The password screen joins the row that was selected on the list; it is not given one itself.
  EXPECT_EQ(gsNet.joinRow, 0);
  EXPECT_EQ(Pending(), "NetLobbyMenu");
}

TEST_F(NetScreensTest, TypedTextsKeepTheirLengthAndCharacters) {
  Open("NetSessionsMenu");
  // Nineteen characters is the longest text the field takes: the row with a twentieth expects no
  // change.
  const std::string nineteen(19, 'a');
  // Character 8 deletes the last letter and does nothing on an empty text. The last column is the
  // return value, which is 0 whenever the text stays the same, so a refused character is reported
  // like no typing at all.
  const struct {
    const char* before;
    int character;
    const char* after;
    int changed;
  } cases[] = {
      {"ab", 'c', "abc", 1},         {"ab", 'Z', "abZ", 1},       {"ab", '7', "ab7", 1},
      {"ab", ' ', "ab ", 1},         {"ab", '.', "ab.", 1},       {"ab", '!', "ab", 0},
      {"ab", '_', "ab", 0},          {"ab", 0xE9, "ab", 0},       {"ab", 8, "a", 1},
      {"", 8, "", 0},                {nineteen.c_str(), 'b', nineteen.c_str(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " + " + std::to_string(c.character));
    char text[kNetTextBytes] = {};
    std::strcpy(text, c.before);
    // A character left in the queue would be read in place of this case's own.
    Input_ClearCharQueue();
    Input_PushChar(c.character);
    EXPECT_EQ(NetText_Edit(text, sizeof text, 0), c.changed);
    EXPECT_STREQ(text, c.after);
  }
  // Nothing typed: nothing changes.
  char text[kNetTextBytes] = "same";
  Input_ClearCharQueue();
  EXPECT_EQ(NetText_Edit(text, sizeof text, 0), 0);
  EXPECT_STREQ(text, "same");

  // On the host screen a text also stops growing once it is as wide as its row.
  char name[kNetTextBytes + 1] = {};
  // Thirty is more than the length limit, so typing is certain to run into one of the two limits.
  for (int i = 0; i < 30; ++i) {
    Input_PushChar('W');
    NetText_Edit(name, sizeof name, 1);
  }
  const std::string typed = name;
  ASSERT_FALSE(typed.empty());
  // The width is checked before a letter is added, so the text without its last letter must still
  // be under 140, while the whole may go beyond it by part of that letter.
  EXPECT_LT(Font_MeasureLine(1, typed.substr(0, typed.size() - 1).c_str()), 140);
  // A text that stopped short of 19 letters can only have been stopped by its width. One that
  // reached 19 need not be 140 wide.
  if (typed.size() < 19) {
    EXPECT_GE(Font_MeasureLine(1, name), 140);
  }
}

TEST_F(NetScreensTest, HostingOpensTheHostScreenWithTheRememberedChoices) {
  Open("NetSessionsMenu", "", [] {
    GameInfo_SetNetSessionName("Friday");
    GameInfo_SetNetSessionPassword("hidden");
    GameInfo_SetGameMode(11);  // the last network mode
    // The current mode is now outside the network modes, yet hosting must bring back 11, so the
    // last network mode is remembered apart from the current one.
    GameInfo_SetGameMode(2);
    GameInfo_SetNetFinishWait(30);
    GameInfo_SetNetMaxPlayers(6);
  });
  NetSessionsMenu_OnHost(page_, &page_->items[1]);
  EXPECT_EQ(gsNet.hostName, "Friday");
  EXPECT_EQ(gsNet.hostPassword, "hidden");
  EXPECT_EQ(gsNet.hostMode, 11u);
  EXPECT_EQ(GameInfo_GetGameMode(), 11);
  EXPECT_EQ(gsNet.creates, 1);
  // The host counts as ready at once, unlike a player who joins, who starts at 0.
  EXPECT_EQ(gbNetLocalReady, 1);
  ASSERT_EQ(Pending(), "NetHostMenu");

  Menu* host = FrontEnd_FindMenu("NetHostMenu");
  NetHostMenu_Enter(host, 0);
  // The session exists but stays closed to others until its choices are confirmed.
  EXPECT_EQ(gsNet.joinable, 0);
  EXPECT_STREQ(gsNetHostName, "Friday");
  EXPECT_STREQ(gsNetHostPassword, "hidden");
  // Mode 11 is option 11 - 8 = 3.
  EXPECT_EQ(Menu_FindItem(host, 1)->optionIndex, 3);
  // Option 0 means no finish wait, so a wait of 30 is found at 30 + 1 = 31.
  EXPECT_EQ(Menu_FindItem(host, 2)->optionIndex, 31);
  // The values begin at two players, so six players is option 6 - 2 = 4.
  EXPECT_EQ(Menu_FindItem(host, 3)->optionIndex, 4);
  // The password row shows one mask character a letter, never the password.
  const std::string row = Menu_FindItem(host, 4)->label;
  EXPECT_EQ(Menu_FindItem(host, 4)->textId, -1);
  EXPECT_EQ(row.find("hidden"), std::string::npos);
  // Six mask characters and at least one before them, so the character in front of the mask can be
  // read below.
  ASSERT_GE(row.size(), 7u);
  const std::string mask = row.substr(row.size() - 6);
  EXPECT_EQ(mask, std::string(6, mask[0]));
  EXPECT_TRUE(mask[0] == '*' || mask[0] == '-') << row;
  // The character before the last six must differ from them, which makes the mask exactly as long
  // as "hidden".
  EXPECT_NE(row[row.size() - 7], mask[0]) << row;
}

TEST_F(NetScreensTest, TheHostScreenOffersWhatTheSessionAllows) {
  Open("NetSessionsMenu");
  Menu* host = FrontEnd_FindMenu("NetHostMenu");
  // Players in the session, game type chosen: game types offered, most-players values,
  // whether the finish wait can be chosen.
  const struct {
    // With seven or more players only the first three game types remain. Types 3 and 4 allow at
    // most six players, so the values 2 to 6 make five options instead of seven. The finish wait
    // is closed for types 2 and 4. For 7 players and type 4, the type falls back to 2 first, and
    // the other columns follow from type 2.
    uint32_t players;
    int type;
    int types, typeAfter, mostValues, finishWait;
  } cases[] = {
      {1, 0, 5, 0, 7, 1}, {1, 2, 5, 2, 7, 0}, {1, 3, 5, 3, 5, 1}, {6, 4, 5, 4, 5, 0},
      {7, 4, 3, 2, 7, 0}, {8, 1, 3, 1, 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + " players, type " + std::to_string(c.type));
    gsNet.sessionPlayers = c.players;
    NetHostMenu_Enter(host, 0);
    Menu_FindItem(host, 1)->optionIndex = static_cast<uint8_t>(c.type);
    // Option 6 is eight players, the last of seven values. Where only five are offered it must
    // come down to option 4, six players, which is the count less one checked below.
    Menu_FindItem(host, 3)->optionIndex = 6;
    NetHostMenu_Update(host);
    EXPECT_EQ(Menu_FindItem(host, 1)->optionCount, c.types);
    EXPECT_EQ(Menu_FindItem(host, 1)->optionIndex, c.typeAfter);
    EXPECT_EQ(Menu_FindItem(host, 3)->optionCount, c.mostValues);
    EXPECT_EQ(Menu_FindItem(host, 3)->optionIndex, c.mostValues - 1);
    EXPECT_EQ((Menu_FindItem(host, 2)->flags & kMenuItemSelectable) != 0, c.finishWait == 1);
  }
}

TEST_F(NetScreensTest, CreatingTheSessionStoresItsChoicesButNeverThePasswordInTheFile) {
  Open("NetSessionsMenu");
  Menu* host = FrontEnd_FindMenu("NetHostMenu");
  NetHostMenu_Enter(host, 0);
  gsNetHostName[0] = 0;
  // The cursor starts on the create item, so its move to the name field, item 0, shows where the
  // refusal sends the player.
  Menu_SetCursor(host, 6);
  NetHostMenu_OnCreate(host, &host->items[6]);
  EXPECT_EQ(host->items[host->cursor].itemId, 0);
  EXPECT_EQ(gsNet.joinable, 0);
  EXPECT_EQ(Menu_GetPending(), nullptr);

  std::strcpy(gsNetHostName, "Lan Cup");
  std::strcpy(gsNetHostPassword, "zebracrossing");
  Menu_FindItem(host, 1)->optionIndex = 3;  // game mode 11
  Menu_FindItem(host, 2)->optionIndex = 0;  // no finish wait
  Menu_FindItem(host, 3)->optionIndex = 2;  // 4 players
  gsNet.maxResult = 0;
  NetHostMenu_OnCreate(host, &host->items[6]);
  // The network turned down the player limit, so the cursor goes to that item, number 3, and no
  // other screen is asked for.
  EXPECT_EQ(host->items[host->cursor].itemId, 3);
  EXPECT_EQ(Menu_GetPending(), nullptr);

  gsNet.maxResult = 1;
  NetHostMenu_OnCreate(host, &host->items[6]);
  // No finish wait is stored as -1, which becomes 0xFFFFFFFF in the session's unsigned slot.
  EXPECT_EQ(gsNet.sessionUser[2], 0xFFFFFFFFu);
  EXPECT_EQ(GameInfo_GetNetFinishWait(), -1);
  // Option 2 counts from two players: 2 + 2 = 4.
  EXPECT_EQ(gsNet.maxPlayers, 4u);
  EXPECT_EQ(GameInfo_GetNetMaxPlayers(), 4);
  EXPECT_EQ(gsNet.sessionName, "Lan Cup");
  EXPECT_EQ(gsNet.sessionPassword, "zebracrossing");
  EXPECT_EQ(gsNet.sessionUser[0], 11u);
  EXPECT_EQ(GameInfo_GetGameMode(), 11);
  // The session opens to others only on this successful attempt; the refused one with the empty
  // name left it at 0.
  EXPECT_EQ(gsNet.joinable, 1);
  EXPECT_EQ(Pending(), "NetMode11SetupMenu");
  EXPECT_STREQ(GameInfo_GetNetSessionName(), "Lan Cup");
  // The password is still remembered in memory, so its absence from the file below comes from the
  // saving.
  EXPECT_STREQ(GameInfo_GetNetSessionPassword(), "zebracrossing");

  ASSERT_TRUE(GameInfo_Save());
  std::ifstream in(gameInfoFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file of full size rules out that the password is missing merely because the writing stopped
  // early.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kGameInfoFileSize));
  // The session name is found as plain text, which shows that this kind of search does find stored
  // text and gives the next check its meaning.
  EXPECT_NE(bytes.find("Lan Cup"), std::string::npos);
  // Looks for the beginning of the password only, so a shortened copy would be caught as well.
  EXPECT_EQ(bytes.find("zebra"), std::string::npos);

  // Backing out gives the session up.
  NetHostMenu_Leave(host, 1);
  EXPECT_EQ(gsNet.destroys, 1);
  // The count runs from the start of the test, so 1 also shows that the refused attempts did not
  // close the session.
  EXPECT_EQ(gsNet.closes, 1);
}

}  // namespace
