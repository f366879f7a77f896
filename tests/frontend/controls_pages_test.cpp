// The controls screen driven by keys with an SDL virtual gamepad attached: what each
// profile kind offers, settings that only change when the player moves them, capturing
// and clearing a binding, and the two ways out (save, or read controls.ini again).
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../input/input_fixture.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "input/input.h"
#include "page_fixture.h"
#include "ui/ui.h"

namespace {

constexpr int kLeft = SDL_SCANCODE_LEFT, kRight = SDL_SCANCODE_RIGHT, kDown = SDL_SCANCODE_DOWN;
constexpr int kReturn = SDL_SCANCODE_RETURN, kEscape = SDL_SCANCODE_ESCAPE, kDelete = SDL_SCANCODE_DELETE;
constexpr int kGamepadProfile = 2;

class ControlsPages : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ResetInput();
    gnInputMenuProfile = 0;
  }
  void TearDown() override {
    pads_.clear();
    PageTest::TearDown();
    ResetInput();
  }
  static void ResetInput() {
    Input_ResetGameLayer();
    Input_ResetDevices();
    Controls_Unload();
    Input_SetSuspended(0);
  }
  // The device page over this controls.ini, with the virtual devices plugged in first.
  void OpenWith(const std::string& controls, const std::vector<inputtest::VirtualPad::Spec>& devices) {
    std::ofstream(user() / "controls.ini", std::ios::binary) << controls;
    for (const auto& spec : devices) pads_.push_back(std::make_unique<inputtest::VirtualPad>(spec));
    Open("InputDeviceMenu");
  }
  std::string Binding(int profile, int action) {
    char text[128];
    Controls_GetBindingText(profile, action, text, sizeof text);
    return text;
  }
  bool Reachable(int16_t id) { return (Menu_FindItem(page_, id)->flags & kMenuItemReachable) != 0; }
  std::string Label(int16_t id) {
    const char* label = Menu_FindItem(page_, id)->label;
    return label ? label : "";
  }

  std::vector<std::unique_ptr<inputtest::VirtualPad>> pads_;
};

TEST_F(ControlsPages, EachProfileKindOffersItsOwnSettings) {
  OpenWith("", {inputtest::Pad(), inputtest::Wheel()});
  ASSERT_EQ(Controls_CountMenuProfiles(), 4);
  // Item ids: 1 bindings, 2 dead zone, 3 curve, 4 vibration, 5 reset, 6 use device,
  // 7 player, 8 force feedback (the wheel has none), 14 back.
  const struct {
    int position;
    const char* shown;
    std::vector<int16_t> offered;
  } rows[] = {{0, "Device  < Keyboard >", {1, 5, 14}},
              {1, "Device  < Keyboard (Player 2) >", {1, 5, 14}},
              {2, "Device  < Gamepad >", {1, 2, 3, 4, 5, 14}},
              {3, "Device  < Test Wheel >", {1, 2, 3, 5, 6, 7, 14}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    Step();
    EXPECT_EQ(gnInputMenuLoadedProfile, row.position);
    EXPECT_EQ(Label(0), row.shown);
    for (int16_t id : {1, 2, 3, 4, 5, 6, 7, 8, 14}) {
      const bool offered = std::find(row.offered.begin(), row.offered.end(), id) != row.offered.end();
      EXPECT_EQ(Reachable(id), offered) << "item " << id;
    }
    Keys({kRight});
  }
  EXPECT_EQ(Label(6), "Use Device  < Yes >");
  EXPECT_EQ(Label(7), "Player  < Auto >");
}

TEST_F(ControlsPages, ViewingNeverRewritesAValueThePageCannotShow) {
  OpenWith("[gamepad]\ndeadzone = 35\nsteering_curve = 44\nrumble = 45\n", {inputtest::Pad()});
  Keys({kRight, kRight});
  Step();
  ASSERT_EQ(gnInputMenuLoadedProfile, kGamepadProfile);
  EXPECT_EQ(Label(2), "Deadzone  < 20% >");
  EXPECT_EQ(Label(3), "Steering Curve  < 40% >");
  EXPECT_EQ(Label(4), "Vibration  < 50% >");
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Controls_GetProfileSetting(kGamepadProfile, 0), 35);
  EXPECT_EQ(Controls_GetProfileSetting(kGamepadProfile, 1), 44);
  EXPECT_EQ(Controls_GetProfileSetting(kGamepadProfile, 2), 45);
  // Moved by the player, it applies at once.
  Keys({kDown, kDown, kLeft});
  EXPECT_EQ(CursorId(), 2);
  EXPECT_EQ(Controls_GetProfileSetting(kGamepadProfile, 0), 19);
  // Switching to a keyboard profile hides the pad's rows and copies nothing over.
  Keys({kDown, kDown, kDown, kDown, kDown});  // round to the device row
  ASSERT_EQ(CursorId(), 0);
  Keys({kLeft, kLeft});
  EXPECT_EQ(gnInputMenuLoadedProfile, 0);
  EXPECT_EQ(Controls_GetProfileSetting(0, 0), 2);
  EXPECT_FALSE(Reachable(2));
}

TEST_F(ControlsPages, BackItemSavesAndBackButtonReloads) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "back item" : "back button");
    OpenWith("[gamepad]\ndeadzone = 5\n", {inputtest::Pad()});
    Keys({kRight, kRight, kDown, kDown, kRight});  // the pad's dead zone to 6
    ASSERT_EQ(Controls_GetProfileSetting(kGamepadProfile, 0), 6);
    if (save) Keys({kDown, kDown, kDown, kDown, kReturn});  // curve, vibration, reset, back
    else Keys({kEscape});
    Step();
    EXPECT_EQ(Shown(), "OptionsMenu");
    const std::string file = testsupport::ReadText(user() / "controls.ini");
    EXPECT_EQ(file.find("deadzone = 6") != std::string::npos, save) << file;
    EXPECT_EQ(Controls_GetProfileSetting(kGamepadProfile, 0), save ? 6 : 5);
    TearDown();
    SetUp();
  }
}

TEST_F(ControlsPages, CapturedButtonBecomesTheOnlyBindingAndDeleteClears) {
  OpenWith("", {inputtest::Pad()});
  inputtest::VirtualPad& pad = *pads_[0];
  Keys({kRight, kRight, kDown, kReturn});
  Step();
  ASSERT_EQ(Shown(), "InputBindingsMenu");
  page_ = FrontEnd_FindMenu("InputBindingsMenu");
  Keys({kDown, kDown});
  ASSERT_EQ(CursorId(), 2);  // throttle
  ASSERT_EQ(Binding(kGamepadProfile, 2), "RT");
  Keys({kReturn});
  ASSERT_EQ(gbBindingCapture, 1);
  Keys({kDown});  // the page takes no input while it waits
  EXPECT_EQ(CursorId(), 2);
  pad.Button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
  Step();
  pad.Button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, false);
  Step();
  EXPECT_EQ(gbBindingCapture, 0);
  EXPECT_EQ(Binding(kGamepadProfile, 2), "RB");
  EXPECT_EQ(Binding(kGamepadProfile, 5), "RT");  // shift up had RB: it takes the old trigger

  Keys({kDelete});
  EXPECT_EQ(Binding(kGamepadProfile, 2), "");
  EXPECT_EQ(Binding(kGamepadProfile, 3), "LT");
  // Escape cancels a capture on a device profile: the old binding stays, the page stays
  // and takes input again.
  Keys({kDown, kReturn});
  ASSERT_EQ(gbBindingCapture, 1);
  Keys({kEscape});
  EXPECT_EQ(gbBindingCapture, 0);
  EXPECT_EQ(Shown(), "InputBindingsMenu");
  EXPECT_EQ(Binding(kGamepadProfile, 3), "LT");
  // On the back item Delete clears nothing.
  for (int i = 0; i < 7; ++i) Keys({kDown});
  ASSERT_EQ(CursorId(), 14);
  Keys({kDelete});
  for (int action = 0; action < 10; ++action) EXPECT_EQ(Binding(kGamepadProfile, action).empty(), action == 2) << action;

  // Back to the device page keeps the change; its back button reads controls.ini again.
  Keys({kEscape});
  Step();
  ASSERT_EQ(Shown(), "InputDeviceMenu");
  EXPECT_EQ(Binding(kGamepadProfile, 2), "");
  Keys({kEscape});
  Step();
  EXPECT_EQ(Shown(), "OptionsMenu");
  EXPECT_EQ(Binding(kGamepadProfile, 2), "RT");
}

// The game's own controller pages are linked from no menu, but they edit a copy of the
// configuration records: the first key pressed once none is held becomes the action's
// key and leaves any other action holding it; only leaving forward reaches the live
// records.
TEST_F(ControlsPages, ControllerBindingsPageTakesTheFirstFreshKey) {
  OpenWith("", {});
  auto* live = reinterpret_cast<const uint8_t*>(Input_GetControllerConfigs());
  const auto keyOf = [](const uint8_t* records, int action) {
    const auto* row = records + Input_GetRowDevice(ControllerMenus_GetRow()) * kControllerConfigBytes;
    return Input_GetConfigKey(reinterpret_cast<const ControllerConfig*>(row), action);
  };
  auto show = [&](const char* name) {
    page_ = FrontEnd_FindMenu(name);
    Menu_GoTo(page_);
    Step();
    Step();
    ASSERT_EQ(Shown(), name);
  };
  show("ControllerSetupMenu");  // entry makes the records afresh and copies them
  ASSERT_EQ(std::memcmp(ControllerMenus_GetWorkingCopy(), live, 6 * kControllerConfigBytes), 0);
  show("ControllerBindingsMenu");
  const uint8_t liveBefore = keyOf(live, 1);
  constexpr int kGameKeyA = 30;  // the game's number for A
  // Confirm starts the capture with the confirm key still down: it is not taken.
  Keys({kReturn, SDL_SCANCODE_A});
  EXPECT_EQ(keyOf(ControllerMenus_GetWorkingCopy(), 0), kGameKeyA);
  Keys({kDown, kReturn, SDL_SCANCODE_A});  // steer_right takes A from steer_left
  EXPECT_EQ(keyOf(ControllerMenus_GetWorkingCopy(), 0), 0);
  EXPECT_EQ(keyOf(ControllerMenus_GetWorkingCopy(), 1), kGameKeyA);
  EXPECT_EQ(keyOf(live, 1), liveBefore);
  Keys({SDL_SCANCODE_UP, SDL_SCANCODE_UP, kReturn});  // round to the link out, forward
  EXPECT_EQ(Shown(), "ControllerSelectMenu");
  EXPECT_EQ(keyOf(live, 1), kGameKeyA);
}

struct Drawn {
  std::string text;
  int x, y;
};
std::vector<Drawn> gsDrawn;

// One frame's texts at 640 by 480 authoring points.
std::vector<Drawn> Frame() {
  gsDrawn.clear();
  static const FrontEndDrawObserver observer = {
      [](int, const char* text, int x, int y, uint32_t, int) { gsDrawn.push_back({text, x, y}); }, nullptr};
  FrontEnd_SetDrawObserver(&observer);
  FrontEnd_Display();
  FrontEnd_SetDrawObserver(nullptr);
  return gsDrawn;
}
bool DrawnAt(const std::vector<Drawn>& frame, const std::string& text, int y) {
  int h = 480;
  UiScale_GetScreenSize(nullptr, &h);
  for (const Drawn& d : frame)
    if (d.text == text && d.y == y * h / 480) return true;
  return false;
}

TEST_F(ControlsPages, KeyboardBindingsPageShowsValuesThePromptAndTheNote) {
  OpenWith("", {});
  Keys({kDown, kReturn});
  Step();
  ASSERT_EQ(Shown(), "InputBindingsMenu");
  page_ = FrontEnd_FindMenu("InputBindingsMenu");
  // Rows 30 units apart from 65, texts two thirds down; the note a row below the last.
  auto frame = Frame();
  EXPECT_TRUE(DrawnAt(frame, "Left", 65 + 20));
  EXPECT_TRUE(DrawnAt(frame, "Space", 65 + 4 * 30 + 20));
  EXPECT_TRUE(DrawnAt(frame, "Delete clears an input", 65 + 12 * 30));  // no gamepad: no button named
  Keys({kReturn});
  ASSERT_EQ(gbBindingCapture, 1);
  frame = Frame();
  EXPECT_TRUE(DrawnAt(frame, "...", 65 + 20));
  EXPECT_TRUE(DrawnAt(frame, "Press a key", 65 + 12 * 30));
  Keys({SDL_SCANCODE_A});
  EXPECT_EQ(gbBindingCapture, 0);
  EXPECT_EQ(Binding(0, 0), "A");
  EXPECT_TRUE(DrawnAt(Frame(), "A", 65 + 20));
  FrontEnd_SetDrawObserver(nullptr);
}

// The labels as the page keeps them, compared with the same table in UTF-8 turned into
// Windows-1252 by iconv.
TEST(ControlsLabels, AreTheirCodePagesBytes) {
  const char* const utf8[6][19] = {
      {"Device", "Keyboard", "Keyboard (Player 2)", "Gamepad", "Deadzone", "Steering Curve", "Vibration",
       "Press a key", "Press a button or move an axis (Escape cancels)", "Touch Controls",
       "Set up in the app's Controls screen", "Use Device", "Yes", "No", "Player", "Auto", "Delete clears an input",
       "Delete or %s clears an input", "Force Feedback"},
      {"Périphérique", "Clavier", "Clavier (joueur 2)", "Manette", "Zone morte", "Courbe de direction", "Vibrations",
       "Appuyez sur une touche", "Appuyez sur un bouton ou bougez un axe (Échap annule)", "Commandes tactiles",
       "Réglages dans l'écran Commandes de l'appli", "Utiliser", "Oui", "Non", "Joueur", "Auto",
       "Suppr efface une affectation", "Suppr ou %s efface une affectation", "Retour de force"},
      {"Dispositivo", "Teclado", "Teclado (jugador 2)", "Mando", "Zona muerta", "Curva de dirección", "Vibración",
       "Pulsa una tecla", "Pulsa un botón o mueve un eje (Esc cancela)", "Controles táctiles",
       "Se configuran en la pantalla Controles de la app", "Usar dispositivo", "Sí", "No", "Jugador", "Auto",
       "Supr borra una asignación", "Supr o %s borra una asignación", "Fuerza del volante"},
      {"Dispositivo", "Tastiera", "Tastiera (giocatore 2)", "Gamepad", "Zona morta", "Curva dello sterzo",
       "Vibrazione", "Premi un tasto", "Premi un pulsante o muovi un asse (Esc annulla)", "Comandi touch",
       "Si impostano nella schermata Controlli dell'app", "Usa dispositivo", "Sì", "No", "Giocatore", "Auto",
       "Canc cancella un'assegnazione", "Canc o %s cancella un'assegnazione", "Force feedback"},
      {"Gerät", "Tastatur", "Tastatur (Spieler 2)", "Gamepad", "Totzone", "Lenkkurve", "Vibration", "Taste drücken",
       "Knopf drücken oder Achse bewegen (Esc bricht ab)", "Touch-Steuerung",
       "Einstellung im Steuerung-Bildschirm der App", "Gerät verwenden", "Ja", "Nein", "Spieler", "Auto",
       "Entf löscht eine Belegung", "Entf oder %s löscht eine Belegung", "Force Feedback"},
      {"Urzadzenie", "Klawiatura", "Klawiatura (gracz 2)", "Pad", "Martwa strefa", "Krzywa skretu", "Wibracje",
       "Nacisnij klawisz", "Nacisnij przycisk lub porusz osia (Esc anuluje)", "Sterowanie dotykowe",
       "Ustawienia na ekranie Sterowanie aplikacji", "Uzywaj urzadzenia", "Tak", "Nie", "Gracz", "Auto",
       "Delete usuwa przypisanie", "Delete lub %s usuwa przypisanie", "Force feedback"},
  };
  testsupport::TempDir dir;
  const auto source = dir / "labels.txt";
  {
    std::ofstream out(source, std::ios::binary);
    for (const auto& row : utf8)
      for (const char* label : row) out << label << '\n';
  }
  const auto r = testsupport::RunProgram("/usr/bin/env", {"iconv", "-f", "UTF-8", "-t", "CP1252", testsupport::PathUtf8(source)});
  if (r.exitCode != 0) GTEST_SKIP() << "iconv is not available: " << r.out;
  std::string expected;
  for (int language = 0; language < kInputLabelLanguages; ++language)
    for (int label = 0; label < kInputLabelCount; ++label) expected += std::string(gaInputLabels[language][label]) + '\n';
  EXPECT_EQ(r.out, expected);
}

}  // namespace
