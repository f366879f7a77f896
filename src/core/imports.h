// What core ground calls above itself: race results and standings, car classes, the
// front end's name check, the HUD's medal and the music volume. The game's top fills
// the table at start-up; the defaults answer "nothing there", so core's own tests and
// the lower layers' tests run without the game.
#pragma once

#include <cstdint>

struct PlayerAwards;

struct CoreImports {
  bool (*playerSlotNameEquals)(int slot, char* text);  // the profile's full name, text lowered in place
  int (*resultsPlayerDriver)(int player);              // driver id of a human player
  const char* (*resultsDriverSurname)(int driver);
  PlayerAwards* (*resultsPlayerAwards)(int player);    // null outside 0-3
  int (*standingsDriverPoints)(int driver);            // whole championship points
  int (*standingsDriverTime)(int driver);              // accumulated rally time, hundredths
  int (*standingsDriverPointsPlace)(int driver);       // 0 first
  int (*standingsDriverTimePlace)(int driver);         // 0 first
  int (*standingsPlayerPlace)(int player);             // place in the challenge table
  int (*raceFinishPlace)(int car);                     // from 1; 0 while not finished
  int (*raceChallengeOpponentCar)(int n);
  int (*raceChallengeRecordFlag)(int player);
  int (*raceSharedChallengeRecordFlag)();
  int (*raceLineTime)(int car, int line);              // hundredths
  int (*raceLapValue)(int car, int n);
  int (*stageTimingLineCount)();
  int (*carClass)(int car);                            // 0-13; -1 outside 0-21
  void (*awardChallengeMedal)(int slot, int groupFlag, int place);
  void (*setMusicVolume)(int level);                   // 0..100
};

extern CoreImports gsCoreImports;
