// controls.ini: what the reader makes of hand-written text, what the writer puts out,
// and that a failed write keeps the old file.
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>

#include "input_fixture.h"

namespace {

using inputtest::InputTest;

// Checks both directions of controls.ini: text put into the test's user folder is read by
// Controls_Load into the shared profile list, and the list goes out again through
// Controls_FormatFile or Controls_Save. The tests look at the parsed profiles, the log and the
// file on disk. This state is global, so the order of calls matters: a save before the first load
// writes nothing, and after Controls_Unload the next use builds the list anew.
// Controls_HaveChanged tells whether changes still wait to be written.
class ControlsFile : public InputTest {
 protected:
  // Binary mode keeps carriage returns and zero bytes as given. The stream is a temporary, closed
  // at the end of the statement, so the text is on disk before Controls_Load runs.
  void Write(const std::string& text) { std::ofstream(UserPath("controls.ini"), std::ios::binary) << text; }
  ControlsProfile& Profile(const char* name) {
    ControlsProfile* p = Controls_FindProfile(name);
    EXPECT_NE(p, nullptr) << name;
    return *p;
  }
  std::string Action(const char* profile, int action) {
    return ControlsProfile_FormatAction(&Profile(profile), action);
  }
};

TEST_F(ControlsFile, DefaultsAreWrittenWithHeaderWhenNoFileExists) {
  Controls_Save();  // nothing is loaded yet, so nothing is written
  EXPECT_FALSE(std::filesystem::exists(UserPath("controls.ini")));
  Controls_Load();
  Controls_Save();
  const std::string text = ControlsText();
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Fatal, since fixed indexes up to 34 are read below.
  ASSERT_GT(lines.size(), 40u);
  EXPECT_EQ(lines[0], "# Skarvold controls");
  EXPECT_EQ(lines[32], "# at an end are its pedals (of three, the first is taken for the clutch).");
  EXPECT_EQ(lines[33], "");
  EXPECT_EQ(lines[34], "format = 2");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Every default in its written form.
  for (const char* expected :
       {"\n[keyboard]\nsteer_left = Left\nsteer_right = Right\nthrottle = Up\nbrake = Down\nhandbrake = Space\n"
        "shift_up = ]\nshift_down = [\ncamera = C\nlook_back = R\npause = Escape\n",
        "menu_confirm = Return | Keypad Enter\nmenu_back = Escape\n\n[keyboard2]\n",
        "\n[gamepad]\nsteer_left = leftx-\nsteer_right = leftx+\nthrottle = righttrigger\nbrake = lefttrigger\n",
        "pause = start | back\nmenu_left = dpleft | leftx-\n",
        "\n[joystick]\nsteer_left = axis0-\nsteer_right = axis0+\nthrottle = axis1-\nbrake = axis1+\n",
        "menu_left = hat0left | axis0-\nmenu_right = hat0right | axis0+\nmenu_up = hat0up | axis1-\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // Nothing explicit in the built-ins, so no settings lines.
  EXPECT_EQ(text.find("\ndeadzone ="), std::string::npos);
  EXPECT_FALSE(Controls_HaveChanged());

  // Written and read back, the text is the same.
  Controls_Unload();
  // No Controls_Load comes before this: Controls_FormatFile has to bring the unloaded list back
  // itself.
  EXPECT_EQ(Controls_FormatFile(), text);
}

TEST_F(ControlsFile, HandWrittenFileKeepsEveryValidBindingAndLogsTheRest) {
  // Mixes bad and valid text to show how little is lost for each bad piece: one unknown input
  // costs that input and not its line. Setting and input names ignore case, section names do not.
  // [gamepad] comes twice, and its second brake line replaces the first list instead of adding to
  // it.
  Write("; my controls\r\n"
        "format = 2\n"
        "[keyboard]\r\n"
        "  Steer_Left =  A | Nonsense Key |  | Left \r\n"
        "throttle =\n"
        "garbage line without equals\n"
        "volume = 3\n"
        "[Keyboard]\nbrake = B\n"
        "[gamepad]\n"
        "brake = button3 | lefttrigger\n"
        "handbrake = LEFTX\n"
        "deadzone = 150\nsaturation = 0\nforce = 250\nrumble = 150\nsmooth_steering = 1\n"
        "[joystick]\n"
        "camera = button3 | ~axis | ~axis2 | ~axis2+ | hat1down | hat1sideways | axis4+ | axis7\n"
        "player = auto\nenabled = FALSE\n"
        "[gamepad]\n"
        "brake = righttrigger\n");
  Controls_Load();
  EXPECT_EQ(Action("keyboard", kActionSteerLeft), "A | Left");
  // An empty value is a choice of its own: it clears the default Up instead of leaving it in
  // place.
  EXPECT_TRUE(Profile("keyboard").bindings[kActionThrottle].empty());
  EXPECT_EQ(Action("keyboard", kActionBrake), "Down");  // [Keyboard] is another section
  EXPECT_EQ(Action("gamepad", kActionBrake), "righttrigger");  // the later line wins
  EXPECT_EQ(Action("gamepad", kActionHandbrake), "leftx+");
  const ControlsProfile& pad = Profile("gamepad");
  EXPECT_EQ(pad.deadzone, 99);
  EXPECT_EQ(pad.saturation, 1);
  EXPECT_EQ(pad.force, 200);
  EXPECT_EQ(pad.rumble, 100);
  // One bit for each of these settings that the file names, also when its value was clamped. The
  // bits make the writer put the numbers out again.
  EXPECT_EQ(pad.explicitSettings, kExplicitDeadzone | kExplicitSaturation | kExplicitForce | kExplicitRumble);
  // Three pieces are refused: "~axis" has no number, "~axis2+" asks for a half of a reversed whole
  // axis, and "hat1sideways" is no direction. The others keep their order.
  EXPECT_EQ(Action("joystick", kActionCamera), "button3 | ~axis2 | hat1down | axis4+ | axis7");
  EXPECT_EQ(Profile("joystick").enabled, 0);

  const std::string log = Log();
  for (const char* line : {"controls.ini: [keyboard] steer_left: unknown input 'Nonsense Key'",
                           "controls.ini: [keyboard] unknown setting 'volume'", "controls.ini: unknown section [Keyboard]",
                           "controls.ini: [gamepad] brake: unknown input 'button3'",
                           "controls.ini: [joystick] camera: unknown input '~axis'",
                           "controls.ini: [joystick] camera: unknown input '~axis2+'",
                           "controls.ini: [joystick] camera: unknown input 'hat1sideways'"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("smooth_steering"), std::string::npos);
  EXPECT_TRUE(Controls_WasFileRead());
  // Refused and clamped values do not count as a change, so a load alone does not ask for a
  // rewrite.
  EXPECT_FALSE(Controls_HaveChanged());

  // Written back, the bindings and explicit settings survive.
  const std::string out = Controls_FormatFile();
  EXPECT_NE(out.find("steer_left = A | Left\n"), std::string::npos) << out;
  // The cleared action is written as an empty value, so the next load does not give it the default
  // again.
  EXPECT_NE(out.find("\nthrottle = \n"), std::string::npos);
  EXPECT_NE(out.find("handbrake = leftx+\n"), std::string::npos);
  EXPECT_NE(out.find("deadzone = 99\nsaturation = 1\nrumble = 100\nforce = 200\n"), std::string::npos) << out;
}

// Each value outside its range is clamped or refused with one line naming the key, the
// value and what is used; an unknown key is named once however often it appears.
TEST_F(ControlsFile, ValuesOutsideTheirRangeAreNamed) {
  // A whole number out of range goes to the nearest limit, 300 to 99 and -5 to 1. Text that is no
  // whole number leaves the default, so 12abc is not read as 12. The twenty digits do not fit a
  // 64-bit integer and fall in the second group: force stays 100 and does not go to 200.
  Write("format = 2\nfromat = 3\n"
        "[gamepad]\ndeadzone = 300\nrumble = 99999\nforce = lots\nsaturation = -5\nsteering_curve = 12abc\n"
        "turbo = 1\n"
        "[joystick]\nplayer = 7\nenabled = maybe\nturbo = 2\nforce = 99999999999999999999\n"
        "[device 03000000aaaa0000bbbb000000000000]\nplayer = 2\nenabled = no\n");
  Controls_Load();
  const ControlsProfile& pad = Profile("gamepad");
  const ControlsProfile& joy = Profile("joystick");
  const struct {
    const char* what;
    int32_t got;
    int32_t want;
  } values[] = {
      {"deadzone", pad.deadzone, 99},       {"rumble", pad.rumble, 100},        {"force", pad.force, 100},
      {"saturation", pad.saturation, 1},    {"steering_curve", pad.steeringCurve, 0},
      {"player", static_cast<int32_t>(joy.player), 0},            {"enabled", joy.enabled, 1},        {"joystick force", joy.force, 100},
      {"device player", static_cast<int32_t>(Profile("device 03000000aaaa0000bbbb000000000000").player), 2},
      {"device enabled", Profile("device 03000000aaaa0000bbbb000000000000").enabled, 0},
  };
  for (const auto& v : values) EXPECT_EQ(v.got, v.want) << v.what;

  const std::string log = Log();
  for (const char* line : {"controls.ini: [gamepad] deadzone = 300 is outside 0 to 99; using 99\n",
                           "controls.ini: [gamepad] rumble = 99999 is outside 0 to 100; using 100\n",
                           "controls.ini: [gamepad] force = lots is not a whole number from 0 to 200; using 100\n",
                           "controls.ini: [gamepad] saturation = -5 is outside 1 to 100; using 1\n",
                           "controls.ini: [gamepad] steering_curve = 12abc is not a whole number from 0 to 100; "
                           "using 0\n",
                           "controls.ini: [joystick] player = 7 is not 1, 2 or auto; using auto\n",
                           "controls.ini: [joystick] enabled = maybe is not yes or no; using yes\n",
                           "controls.ini: [joystick] force = 99999999999999999999 is not a whole number from 0 to "
                           "200; using 100\n",
                           "controls.ini: unknown setting 'fromat' outside any section\n",
                           "controls.ini: [gamepad] unknown setting 'turbo'\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  // The first and the last hit are the same place only if the name was logged once; [joystick] has
  // turbo as well and must add no second line.
  EXPECT_EQ(log.find("'turbo'"), log.rfind("'turbo'")) << "named once\n" << log;
  EXPECT_EQ(log.find("[device"), std::string::npos) << "nothing to say about valid values\n" << log;
}

// The program's own version of the file drops what it could not take: a file with such
// lines is kept beside it before the first write, once; a clean file is simply replaced.
TEST_F(ControlsFile, AFileWithLinesNotTakenIsKeptBeforeTheWrite) {
  const struct {
    const char* name;
    // A std::string, so that a row can hold a zero byte. That row has to give its length, as a
    // plain C string would end at the zero: 24 bytes for two lines, the zero itself and the 9 of
    // "brake = S" make 34.
    std::string text;
    bool kept;
  } rows[] = {
      {"value out of range", "format = 2\n[gamepad]\ndeadzone = 300\n", true},
      {"unknown input", "[keyboard]\nthrottle = Nonsense Key\n", true},
      {"unknown section", "[keybaord]\nthrottle = W\n", true},
      {"line without a key", "[keyboard]\nthrottle W\n", true},
      {"text after a zero byte", std::string("[keyboard]\nthrottle = W\n\0brake = S\n", 34), true},
      {"clean", "format = 2\n[keyboard]\nthrottle = W\n# a comment\n", false},
  };
  const std::filesystem::path kept = UserPath("controls.ini.damaged");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The copy from the row before has to go, or the clean row would find it and seem to have kept
    // one.
    std::filesystem::remove(kept);
    // The log grows over all rows, so the search below starts where it ended before this one.
    const size_t logBefore = Log().size();
    Write(row.text);
    Controls_Load();
    Controls_MarkChanged();
    Controls_Save();
    EXPECT_FALSE(Controls_HaveChanged());
    EXPECT_EQ(std::filesystem::exists(kept), row.kept);
    if (row.kept) {
      EXPECT_EQ(testsupport::ReadText(kept), row.text);
      EXPECT_NE(Log().find(Controls_GetPath() + " holds lines not taken as written; kept it as " +
                           Controls_GetPath() + ".damaged", logBefore),
                std::string::npos)
          << Log();
    }
    EXPECT_NE(ControlsText().find("# Skarvold controls\n"), std::string::npos);
    // Once kept, later writes of the same session replace the program's own file.
    Controls_MarkChanged();
    Controls_Save();
    EXPECT_FALSE(std::filesystem::exists(UserPath("controls.ini.damaged-2")));
  }
}

// A file without a format line counts as format 1. There a gamepad number equal to its old default
// is taken as not chosen: no bit is set, and saturation = 100 becomes the present default 95.
// Under format 2 the same line stays 100. The joystick's dead zone of 3 is explicit in all three
// cases, so format 1 does not simply drop numbers.
TEST_F(ControlsFile, FormatOneLeavesOldDefaultsImplicit) {
  const std::string body = "[gamepad]\ndeadzone = 2\nsaturation = 100\nrumble = 100\nsteering_curve = 0\n"
                           "[joystick]\ndeadzone = 3\n";
  for (const auto& [format, explicitBits] :
       std::vector<std::pair<std::string, uint32_t>>{{"", 0u},
                                                     {"format = 1\n", 0u},
                                                     {"format = 2\n", kExplicitDeadzone | kExplicitSaturation |
                                                                         kExplicitRumble | kExplicitCurve}}) {
    SCOPED_TRACE(format);
    Write(format + body);
    Controls_Load();
    EXPECT_EQ(Profile("gamepad").explicitSettings, explicitBits);
    EXPECT_EQ(Profile("gamepad").saturation, explicitBits ? 100 : 95);
    EXPECT_EQ(Profile("joystick").explicitSettings, kExplicitDeadzone);
  }
}

// A device profile starts with the [joystick] values known when its own section is reached. The
// early one comes before [joystick] and has the built-in button0; the late one gets button9 and a
// dead zone of 7.
TEST_F(ControlsFile, DeviceSectionsStartFromTheJoystickSectionAsRead) {
  Write("[device 03000000aaaa0000bbbb000000000000]\nname = Early\n"
        "[joystick]\nhandbrake = button9\ndeadzone = 7\n"
        "[device 03000000cccc0000dddd000000000000]\nname = Late Wheel\nplayer = 2\nenabled = 0\n"
        "[device 03000000eeee0000ffff000000000000]\nplayer = 3\nenabled = off\n");
  Controls_Load();
  const ControlsProfile& early = Profile("device 03000000aaaa0000bbbb000000000000");
  const ControlsProfile& late = Profile("device 03000000cccc0000dddd000000000000");
  const ControlsProfile& third = Profile("device 03000000eeee0000ffff000000000000");
  EXPECT_EQ(ControlsProfile_FormatAction(&early, kActionHandbrake), "button0");
  EXPECT_EQ(ControlsProfile_FormatAction(&late, kActionHandbrake), "button9");
  EXPECT_EQ(late.deadzone, 7);
  // Inherited numbers are not the device's own choice, so they set no bits.
  EXPECT_EQ(late.explicitSettings, 0u);
  EXPECT_EQ(late.deviceName, "Late Wheel");
  EXPECT_EQ(late.player, 2u);
  EXPECT_EQ(late.enabled, 0);
  EXPECT_EQ(third.player, 0u);
  // "off" is not one of the words taken for no, so this device stays on, while the 0 above
  // switches the late one off.
  EXPECT_EQ(third.enabled, 1);
  // Device profiles follow the built-ins in the order read.
  const auto& list = Controls_GetProfiles();
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[4].name, early.name);

  const std::string out = Controls_FormatFile();
  EXPECT_NE(out.find("[device 03000000cccc0000dddd000000000000]\nname = Late Wheel\n"), std::string::npos);
  EXPECT_NE(out.find("menu_back = button1\nplayer = 2\nenabled = no\n"), std::string::npos) << out;
  // The early device is on, and no enabled line follows its player line; the late one, switched
  // off, has it.
  EXPECT_NE(out.find("menu_back = button1\nplayer = auto\n\n[device 03000000cccc"), std::string::npos) << out;
}

// The last number of a binding depends on its kind. For a joystick axis 0 is the negative half, 1
// the positive half, 2 the whole axis and 3 the whole axis reversed; for a hat it is one direction
// bit, 1, 2, 4 or 8, clockwise from up. Key 0 and the unknown kind 9 give an empty text.
TEST_F(ControlsFile, BindingTextForms) {
  const struct {
    InputBinding binding;
    const char* text;
  } rows[] = {
      {{kBindKey, SDL_SCANCODE_KP_4, 0}, "Keypad 4"},
      {{kBindKey, 0, 0}, ""},
      {{kBindPadButton, SDL_GAMEPAD_BUTTON_SOUTH, 0}, "a"},
      {{kBindPadAxis, SDL_GAMEPAD_AXIS_LEFTY, 0}, "lefty-"},
      {{kBindPadAxis, SDL_GAMEPAD_AXIS_RIGHTX, 1}, "rightx+"},
      {{kBindPadAxis, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 1}, "lefttrigger"},
      {{kBindJoyButton, 12, 0}, "button12"},
      {{kBindJoyAxis, 3, 0}, "axis3-"},
      {{kBindJoyAxis, 3, 1}, "axis3+"},
      {{kBindJoyAxis, 3, 2}, "axis3"},
      {{kBindJoyAxis, 3, 3}, "~axis3"},
      {{kBindHat, 0, 1}, "hat0up"},
      {{kBindHat, 1, 2}, "hat1right"},
      {{kBindHat, 0, 4}, "hat0down"},
      {{kBindHat, 0, 8}, "hat0left"},
      {{9, 0, 0}, ""},
  };
  ControlsProfile joystick;
  // The name picks the reading rules. The gamepad rows go through this profile too, so a joystick
  // section must also take names such as "a" and "lefty-".
  joystick.name = "joystick";
  ControlsProfile keyboard;
  keyboard.name = "keyboard";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(InputBinding_ToText(row.binding), row.text);
    if (!*row.text) continue;
    // Each text reads back as the same binding under its section's rule.
    ControlsProfile& p = row.binding.kind == kBindKey ? keyboard : joystick;
    ControlsProfile_ParseAction(&p, 0, row.text);
    // Action 0 is parsed again for each row; a single entry shows that new text replaces the old
    // list.
    ASSERT_EQ(p.bindings[0].size(), 1u);
    EXPECT_EQ(p.bindings[0][0], row.binding);
  }
}

TEST_F(ControlsFile, FailedWriteKeepsTheOldFile) {
  SKV_SKIP_ON_WINDOWS("needs a file size limit (setrlimit)");
  Write("[keyboard]\nthrottle = W\n");
  Controls_Load();
  ControlsProfile_ParseAction(&Profile("keyboard"), kActionBrake, "S");
  Controls_MarkChanged();
  // A full disk: the write stops part-way, and still the old file is whole.
  const int full = testsupport::RunWithFileSizeLimit(100, [] {
    Controls_Save();
    // This number comes back as the result: 0 means that the failed save left the change marked,
    // so a later save can still write it.
    return Controls_HaveChanged() ? 0 : 1;
  });
  EXPECT_EQ(full, 0);
  EXPECT_EQ(ControlsText(), "[keyboard]\nthrottle = W\n");
  // A name that goes on after "controls.ini." would be a partly written file left behind by the
  // failed save.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().find("controls.ini."), std::string::npos) << e.path();

  Controls_Save();
  EXPECT_NE(ControlsText().find("\nbrake = S\n"), std::string::npos);
  EXPECT_FALSE(Controls_HaveChanged());
}

// A line break inside a device name could otherwise start a section of its own. Each \r and \n
// becomes one space, hence the two spaces after "[keyboard]", and reading the text back leaves
// menu_confirm at its default.
TEST_F(ControlsFile, DeviceNameCannotAddLines) {
  Controls_GetProfiles().emplace_back();
  ControlsProfile& p = Controls_GetProfiles().back();
  p.name = "device 03000000aaaa0000bbbb000000000000";
  p.deviceName = "Pad\n[keyboard]\r\nmenu_confirm = X";
  const std::string text = Controls_FormatFile();
  EXPECT_NE(text.find("\nname = Pad [keyboard]  menu_confirm = X\n"), std::string::npos) << text;
  Controls_Unload();
  // Called for its effect: the profiles are there again after Controls_Unload before the text is
  // parsed into them.
  Controls_GetProfiles();
  Controls_ParseText(text.data(), text.size());
  EXPECT_EQ(ControlsProfile_FormatAction(Controls_FindProfile("keyboard"), kActionMenuConfirm), "Return | Keypad Enter");
}

TEST_F(ControlsFile, NoUserDirectoryMeansNoFile) {
  Host_SetUserDir("");
  Controls_Load();
  EXPECT_EQ(Controls_GetPath(), "");
  // With no path to write to, the defaults stay marked as changed, and the save below must not
  // clear the mark.
  EXPECT_TRUE(Controls_HaveChanged());
  Controls_Save();
  EXPECT_TRUE(Controls_HaveChanged());
}

// A pipe at the file's place used to hold the boot in the read until a signal came; it
// is refused at once, named in the log and left where it is.
TEST_F(ControlsFile, APipeInPlaceOfTheFileIsNotWaitedOn) {
  // The skip works at run time only; the #if is needed as well, because mkfifo and alarm are not
  // there for a Windows compiler.
  SKV_SKIP_ON_WINDOWS("no named pipes in folders there");
#if !defined(_WIN32)
  ASSERT_EQ(mkfifo(UserPath("controls.ini").c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes. If that happens, SIGALRM ends
  // the process after 20 seconds; alarm(0) below cancels it once both calls have returned.
  alarm(20);  // a read that waits ends the test program
  Controls_Load();
  Controls_Save();
  alarm(0);
  EXPECT_NE(Log().find("controls.ini: cannot read: is not a regular file"), std::string::npos) << Log();
  EXPECT_EQ(std::filesystem::status(UserPath("controls.ini")).type(), std::filesystem::file_type::fifo);
#endif
}

}  // namespace
