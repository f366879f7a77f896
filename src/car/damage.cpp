// The cars' live damage records: the component values and what the physics reads of
// them, the glass, and how a car's damage is kept across stages and rebuilt.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_events.h"
#include "car/damage_internal.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/disklayout.h"
#include "host/util.h"
#include "render/render.h"

namespace {

CarDamage gaCarDamageRecords[kCarListMax];
// The apply half is what Damage_RestoreCar rebuilds a car from; the live half is what
// Damage_StoreRow writes out. Damage_LoadRow fills one or both.
CarDamageMemo gaCarDamageMemos[kCarListMax];
int32_t gaDamageEnabled[kCarListMax];
int32_t gnDamageCarCount = 0;

// Where each component's value comes from: a zone, the mean of zones 3-5, or the body
// deformation measure.
constexpr int8_t kThirdOfMiddleRow = -1;
// Such a component starts at zero in Damage_ApplyValues and gets its measured value at the end,
// once the other values are done.
constexpr int8_t kDeformation = -2;
// Indexed like the value array. Entries 26 to 33 are the glass, four windows and then four lamps,
// which Damage_UpdateGlass reads as 26 + i.
constexpr int8_t kComponentSource[kDamageComponents] = {
    6, 0, 8, 2, 6, 0, 6, 0, 8, 2, 6, 0, 8, 2, 3, 3, kThirdOfMiddleRow, kDeformation,
    5, 3, 5, 5, 3, 3, 5, kThirdOfMiddleRow, 3, 5, 7, 1, 8, 2, 6, 0};
constexpr int32_t k03 = 19660, k06 = 39321, k04 = 26214, k10 = kFxOne;
// Share of the source that reaches the component: a zone impact of 0.5 at strength 0.3 adds 0.15.
// Damage_PrepareCars copies the table into each record.
constexpr int32_t kComponentStrength[kDamageComponents] = {
    k03, k03, k06, k06, k03, k03, k03, k03, k06, k06, k03, k03, k06, k06, k06, k03, k06, k06,
    k10, k10, k10, k10, k10, k04, k06, k03, k10, k10, k10, k10, k10, k10, k10, k10};
// One entry per glass item, in the order of values 26 to 33; Damage_UpdateGlass sends it with the
// event when that item breaks.
constexpr uint8_t kGlassEffectIds[8] = {4, 5, 1, 2, 8, 9, 0, 0};

int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }

bool IsSlot(int slot) { return slot >= 0 && slot < kCarListMax; }

// Game modes in which cars take no damage.
bool ModeTakesDamage() {
  switch (GameInfo_GetGameMode()) {
    case 5: case 6: case 7: case 11: case 12: return false;
    default: return true;
  }
}

// Multiplying factors go to 1.0 and added ones to 0. A record that is merely zeroed would have no
// engine or brake force, so this must follow any clearing.
void SetUndamagedFactors(CarDamage* d) {
  d->brakeFactor[0] = d->brakeFactor[1] = kFxOne;
  d->engineFactor = kFxOne;
  d->dragAdd = d->steerPull = 0;
  std::memset(d->wheelDrag, 0, sizeof d->wheelDrag);
  d->gearChangeDelay = 0;
}

SceneNode* HingedNode(const CarState* car, int type) {
  if (!car->primaryNode) return nullptr;
  return Scene_FindNode(car->primaryNode->firstChild, kHingedNodeIds[type]);
}

// A list's dents in list order: at most `count`, stopping where a link leaves the slots.
template <class Visit>
void WalkDents(const DentList* list, Visit visit) {
  int index = list->first;
  // The count bounds the walk even if the links form a loop. The link is read after the visit, so
  // a visitor must leave the slot's next alone.
  for (int n = 0; n < list->count && index < kDentSlots; ++n) {
    visit(index);
    index = list->dents[index].next;
  }
}

// A window or lamp's new state for its looks; sound and effect -1 for none.
void NoteGlass(int slot, int item, int state, int sound, int effect) {
  CarEvent* e = CarEvents_Add(CarEventKind::kGlass, slot);
  // With no event to fill, the change is dropped here, though the caller has already updated the
  // glass flags in the record.
  if (!e) return;
  e->item = static_cast<int8_t>(item);
  e->state = static_cast<int8_t>(state);
  e->sound = static_cast<int16_t>(sound);
  e->effect = static_cast<int16_t>(effect);
}

}  // namespace

// ---- Stored rows ----

uint8_t Damage_EncodeUnit(int32_t value) {
  // Encoding and decoding both round down: 32768 becomes 127 and decodes to 32639. The ends
  // survive exactly, 0 as 0 and 1.0 as 255. Values outside 0 to 1.0 are clamped.
  const int64_t b = (static_cast<int64_t>(value) * 255) >> 16;
  return static_cast<uint8_t>(std::clamp<int64_t>(b, 0, 255));
}
int32_t Damage_DecodeUnit(uint8_t byte) { return static_cast<int32_t>(byte * 65536 / 255); }

void DentList_Clear(DentList* list) {
  std::memset(list, 0, sizeof *list);
  // Zero is a valid slot number, so a zeroed link would point at slot 0; each link is set to the
  // end mark instead.
  for (Dent& d : list->dents) d.next = kDentEnd;
}

// A dent takes 13 bytes, so 20 of them fill bytes 0 to 259, with the count at 260 and the first
// index at 261. Nothing is checked here; Damage_CheckRow does that. DentList_Write must keep the
// same offsets.
void DentList_Read(DentList* list, const uint8_t bytes[kDentListSize]) {
  for (int i = 0; i < kDentSlots; ++i) {
    const uint8_t* p = bytes + i * kDentSize;
    Dent& d = list->dents[i];
    d.strength = p[0];
    d.kind = p[1];
    d.radius = p[2];
    for (int k = 0; k < 3; ++k) {
      d.direction[k] = static_cast<int8_t>(p[3 + k]);
      d.up[k] = static_cast<int8_t>(p[6 + k]);
      d.centre[k] = static_cast<int8_t>(p[9 + k]);
    }
    d.next = p[12];
  }
  list->count = bytes[260];
  list->first = bytes[261];
}

void DentList_Write(const DentList* list, uint8_t bytes[kDentListSize]) {
  for (int i = 0; i < kDentSlots; ++i) {
    uint8_t* p = bytes + i * kDentSize;
    const Dent& d = list->dents[i];
    p[0] = d.strength;
    p[1] = d.kind;
    p[2] = d.radius;
    for (int k = 0; k < 3; ++k) {
      p[3 + k] = static_cast<uint8_t>(d.direction[k]);
      p[6 + k] = static_cast<uint8_t>(d.up[k]);
      p[9 + k] = static_cast<uint8_t>(d.centre[k]);
    }
    p[12] = d.next;
  }
  bytes[260] = list->count;
  bytes[261] = list->first;
}

namespace {
int32_t ReadLe32(const uint8_t* p) {
  // Each byte is widened to unsigned before shifting, because a top byte of 0x80 or more shifted
  // by 24 would overflow a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
void WriteLe32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
}
}  // namespace

// Layout: 34 component bytes, two spare bytes, four 32-bit words from byte 36 and three from byte
// 52, ending at 64. DamageBlock_Write mirrors it, so a change to one needs the other.
void DamageBlock_Read(DamageBlock* block, const uint8_t bytes[kDamageBlockSize]) {
  std::memcpy(block->value, bytes, kDamageComponents);
  block->spare[0] = bytes[34];
  block->spare[1] = bytes[35];
  for (int t = 0; t < 4; ++t) block->detached[t] = ReadLe32(bytes + 36 + 4 * t);
  for (int k = 0; k < 3; ++k) block->panelLost[k] = ReadLe32(bytes + 52 + 4 * k);
}

void DamageBlock_Write(const DamageBlock* block, uint8_t bytes[kDamageBlockSize]) {
  std::memcpy(bytes, block->value, kDamageComponents);
  bytes[34] = block->spare[0];
  bytes[35] = block->spare[1];
  for (int t = 0; t < 4; ++t) WriteLe32(bytes + 36 + 4 * t, block->detached[t]);
  for (int k = 0; k < 3; ++k) WriteLe32(bytes + 52 + 4 * k, block->panelLost[k]);
}

bool Damage_CheckRow(const uint8_t* row, size_t size, char* error, size_t errorSize) {
  auto fail = [&](const char* text) {
    if (error && errorSize > 0) {
      // strncpy leaves the text unterminated when it fills the buffer, so the last byte is set by
      // hand. A null buffer or size 0 just skips the message.
      std::strncpy(error, text, errorSize - 1);
      error[errorSize - 1] = '\0';
    }
    return false;
  };
  // The size is tested first because DentList_Read goes up to byte 261 without checks.
  if (!row || size != kDamageRowSize) return fail("a damage row is 328 bytes");
  DentList list;
  DentList_Read(&list, row);
  if (list.count > kDentSlots) return fail("more than 20 dents");
  // An empty list passes whatever its first index and links hold; they are never followed.
  if (list.count == 0) return true;
  if (list.first >= kDentSlots) return fail("first dent outside the list");
  bool seen[kDentSlots] = {};
  int index = list.first;
  for (int n = 0; n < list.count; ++n) {
    if (index >= kDentSlots) return fail("dent list ends early");
    // Each slot may be visited once. A count of 3 with links 0 to 1 to 0 fails on the third visit.
    // The link of the last counted dent is not examined.
    if (seen[index]) return fail("dent list loops");
    seen[index] = true;
    if (list.dents[index].kind > 2) return fail("dent of unknown kind");
    index = list.dents[index].next;
  }
  return true;
}

// ---- Records ----

CarDamage* Damage_GetCar(int slot) { return IsSlot(slot) ? &gaCarDamageRecords[slot] : nullptr; }
CarDamageMemo* Damage_GetMemo(int slot) { return IsSlot(slot) ? &gaCarDamageMemos[slot] : nullptr; }
int Damage_IsEnabled(int slot) { return IsSlot(slot) ? gaDamageEnabled[slot] : 0; }
void Damage_SetEnabled(int slot, int enabled) {
  if (IsSlot(slot)) gaDamageEnabled[slot] = enabled ? 1 : 0;
}

void Damage_AllocateCars(int count) {
  // Must come before the records are zeroed, since that wipes the per-part vertex pointers they
  // hold.
  Damage_FreeCars();
  gnDamageCarCount = std::clamp(count, 0, kCarListMax);
  BodyPart_ClearAll();
  BodyPanel_ClearAll();
  const int32_t enabled = ModeTakesDamage() ? 1 : 0;
  for (int s = 0; s < kCarListMax; ++s) {
    std::memset(static_cast<void*>(&gaCarDamageRecords[s]), 0, sizeof gaCarDamageRecords[s]);
    DentList_Clear(&gaCarDamageMemos[s].applyDents);
    DentList_Clear(&gaCarDamageMemos[s].liveDents);
    std::memset(&gaCarDamageMemos[s].applyBlock, 0, sizeof(DamageBlock));
    std::memset(&gaCarDamageMemos[s].liveBlock, 0, sizeof(DamageBlock));
    gaCarDamageMemos[s].frozen = 0;
    // All slots are reset, but only the first `count` can take damage, and none in the modes
    // without it.
    gaDamageEnabled[s] = s < gnDamageCarCount ? enabled : 0;
  }
}

int Damage_FreeCars() {
  for (int s = 0; s < kCarListMax; ++s) Damage_FreeVertexInfo(s);
  gnDamageCarCount = 0;
  return 1;
}

int Damage_GetPartState(int slot, int index) {
  const CarDamage* d = Damage_GetCar(slot);
  if (!d || index < 0 || index > 6) return 0;
  // Indexes 0 to 3 are the hinged parts and 4 to 6 the panels; anything else reads as 0, the same
  // as an undamaged part.
  return index < 4 ? d->detached[index] : d->panelLost[index - 4];
}

// ---- Values ----

int32_t Damage_MeasureBodyDeformation(const CarState* car, const CarDamage* d) {
  if (!car || !d || !Damage_IsEnabled(car->slot)) return 0;
  int64_t sum = 0, total = 0;
  for (int p = 0; p < d->partCount && p < kDamageParts; ++p) {
    const Mesh* mesh = d->partMesh[p];
    const DentVertex* info = d->partVertexInfo[p];
    const int id = Damage_PartNodeId(d, p);
    if ((id == kHingedNodeIds[1] && d->detached[1]) || (id == kHingedNodeIds[3] && d->detached[3])) {
      // A torn-off part of these two types adds its vertices to the total but nothing to the sum,
      // so it counts as undeformed and lowers the mean.
      total += d->partVertexCount[p];
      continue;
    }
    if (!mesh || !info || !mesh->vertices) continue;
    for (int v = 0; v < d->partVertexCount[p]; ++v) {
      int64_t moved = 0;
      for (int k = 0; k < 3; ++k)
        moved += std::llabs(static_cast<int64_t>(Damage_FloatToFx(mesh->vertices[v].position[k])) -
                            info[v].restPosition[k]);
      // A vertex scores five times its summed movement on the three axes, up to 1.0: moved by 0.1
      // it scores 0.5, and from 0.2 on it counts in full. The result is the mean score, so it
      // stays between 0 and 1.0.
      sum += std::min<int64_t>(kFxOne, 5 * moved);
      ++total;
    }
  }
  return total == 0 ? 0 : static_cast<int32_t>(sum / total);
}

void Damage_ApplyValues(CarState* car) {
  CarDamage* d = car ? Damage_GetCar(car->slot) : nullptr;
  if (!d || !car->damageApplies) return;
  const int64_t middle = static_cast<int64_t>(d->zoneImpact[3]) + d->zoneImpact[4] + d->zoneImpact[5];
  for (int i = 0; i < kDamageComponents; ++i) {
    const int8_t source = kComponentSource[i];
    if (source >= 0) d->value[i] = d->zoneImpact[source];
    else if (source == kThirdOfMiddleRow) d->value[i] = static_cast<int32_t>((middle * 21843) >> 16);
    else d->value[i] = 0;
  }
  // Cleared before the carried damage is added, so a car without the part takes no new damage to
  // it, while a carried value still comes through.
  if (!car->hasTurbo) d->value[15] = 0;
  if (!car->hasDifferential) d->value[16] = 0;
  for (int i = 0; i < kDamageComponents; ++i) {
    // Damage carried from the stored row plus this stage's share, capped at 1.0. The sum is taken
    // in 64 bits so it cannot wrap before the cap.
    const int64_t v = static_cast<int64_t>(d->carried[i]) + Mul(d->value[i], d->strength[i]);
    d->value[i] = static_cast<int32_t>(std::min<int64_t>(kFxOne, v));
  }
  const int32_t* v = d->value;
  // Full damage to values 15, 25 and 24 costs 0.075, 0.15 and 0.025, so the engine keeps at least
  // about 0.75 of its power.
  d->engineFactor = Math_FxSub(Math_FxSub(Math_FxSub(kFxOne, Mul(v[15], 4915)), Mul(v[25], 9830)), Mul(v[24], 1638));
  d->cornerHeight[0] = Mul(v[6], -13107);
  d->cornerHeight[1] = Mul(v[7], -13107);
  d->cornerHeight[2] = Mul(v[8], 6553);
  d->cornerHeight[3] = Mul(v[9], -6554);
  d->steerPull = static_cast<int32_t>(static_cast<uint32_t>(int64_t{v[4]} * 10));
  auto mean = [&](int a, int b) { return static_cast<int32_t>((int64_t{v[a]} + v[b]) >> 1); };
  // Each brake factor uses the mean of a pair of values and falls to about 0.8 when both are 1.0.
  d->brakeFactor[0] = Math_FxSub(kFxOne, Mul(mean(10, 11), 13107));
  d->brakeFactor[1] = Math_FxSub(kFxOne, Mul(mean(12, 13), 13107));
  for (int w = 0; w < 4; ++w) d->wheelDrag[w] = Mul(v[w], 3276);
  // A split of exactly 0 or 1.0 is left alone. Otherwise half of value 16 is added: a base of 0.4
  // with damage of 0.5 gives 0.65, never more than 1.0.
  if (car->driveSplitBase != 0 && car->driveSplitBase != kFxOne)
    car->driveSplit = static_cast<int32_t>(std::min<int64_t>(kFxOne, int64_t{car->driveSplitBase} + v[16] / 2));
  // Whole steps from 0 to 15: a value of 0.5 gives 7.
  d->gearChangeDelay = static_cast<uint8_t>((int64_t{v[14]} * 15) >> 16);
  const int32_t t = Damage_MeasureBodyDeformation(car, d);
  // A quarter of the deformation, less 0.2 once hinged part 3 is gone, so the result can be
  // negative.
  d->dragAdd = (t >> 2) - (d->detached[3] ? 13107 : 0);
  // Overwrites what the loop left in this entry, so the component is the fresh measurement alone,
  // without a carried part.
  d->value[17] = std::min(t, kFxOne);
}

void Damage_UpdateGlass(CarState* car, int quiet) {
  CarDamage* d = car ? Damage_GetCar(car->slot) : nullptr;
  const CarModelSlot* model = car ? Car_GetModelSlot(car->slot) : nullptr;
  if (!d || !model || (model->detailLetter != 'A' && model->detailLetter != 'C')) return;
  // Sounds are kept for the local racers' cars, and a quiet update sends neither sound nor effect.
  // The event is still sent so that the looks follow.
  const bool heard = car->slot < Session_GetLocalRacerCount();
  for (int i = 0; i < 8; ++i) {
    const int32_t v = d->value[26 + i];
    const bool window = i < 4;
    // Windows crack above 0.1 and break above 0.2. Lamps break at 0.1 already, so they never reach
    // the cracked branch. Breaking also sets the cracked flag, and neither flag is taken back here
    // when a value falls.
    if (!d->glassBroken[i] && v > (window ? 13107 : 6553)) {
      d->glassBroken[i] = d->glassCracked[i] = 1;
      NoteGlass(car->slot, i, 2, !quiet && heard ? (window ? 2 : 0) : -1, quiet ? -1 : d->glassEffectId[i]);
    } else if (!d->glassBroken[i] && !d->glassCracked[i] && v > 6553) {
      d->glassCracked[i] = 1;
      NoteGlass(car->slot, i, 1, !quiet && heard ? (window ? 2 : 0) : -1, -1);
    }
  }
}

int Damage_GetRowGlass(int player, int states[8]) {
  const uint8_t* row = Session_GetPlayerRow(player);
  if (!row) return 0;
  for (int i = 0; i < 8; ++i) {
    // Uses the same limits as Damage_UpdateGlass, on the stored bytes. For a window, byte 51
    // decodes to 13107 and is cracked, 52 decodes to 13364 and is broken. Without a row the states
    // are left unset and 0 is returned.
    const int32_t v = Damage_DecodeUnit(row[kDamageRowBlockOffset + 26 + i]);
    states[i] = v > (i < 4 ? 13107 : 6553) ? 2 : v > 6553 ? 1 : 0;
  }
  return 1;
}

// ---- Stage to stage ----

void Damage_SnapshotCar(int slot) {
  CarDamageMemo* memo = Damage_GetMemo(slot);
  const CarDamage* d = Damage_GetCar(slot);
  // The first snapshot stands: later calls do nothing until Damage_AllocateCars or a mode 0
  // Damage_LoadRow clears the flag. The live dents are not copied here.
  if (!memo || memo->frozen) return;
  memo->frozen = 1;
  for (int i = 0; i < kDamageComponents; ++i) memo->liveBlock.value[i] = Damage_EncodeUnit(d->value[i]);
  std::memcpy(memo->liveBlock.detached, d->detached, sizeof d->detached);
  std::memcpy(memo->liveBlock.panelLost, d->panelLost, sizeof d->panelLost);
}

void Damage_StoreRow(int slot, uint8_t row[kCarDamageRowSize]) {
  // Writes the live half of the memo, so the values are those of the last snapshot, not the
  // record's current ones. A bad slot leaves the row as it was.
  const CarDamageMemo* memo = Damage_GetMemo(slot);
  if (!memo) return;
  DentList_Write(&memo->liveDents, row);
  DamageBlock_Write(&memo->liveBlock, row + kDamageRowBlockOffset);
}

void Damage_SaveToPlayer(int slot) {
  if (!IsSlot(slot)) return;
  uint8_t* row = Session_GetPlayerRow(slot + Session_GetTurnPlayer());
  if (!row) return;
  uint8_t bytes[kDamageRowSize];
  std::memcpy(bytes, row, sizeof bytes);  // keeps the spare bytes
  Damage_StoreRow(slot, bytes);
  std::memcpy(row, bytes, sizeof bytes);
}

bool Damage_LoadRow(int slot, const uint8_t* row, size_t size, int damageMode) {
  CarDamageMemo* memo = Damage_GetMemo(slot);
  // The row is checked before the memo is touched, so a refused row leaves both halves as they
  // were.
  if (!memo || !Damage_CheckRow(row, size, nullptr, 0)) return false;
  DentList dents;
  DamageBlock block;
  DentList_Read(&dents, row);
  DamageBlock_Read(&block, row + kDamageRowBlockOffset);
  if (dents.count == 0) {
    // An empty stored list may hold zero links, which would all point at slot 0.
    for (Dent& d : dents.dents) d.next = kDentEnd;
  }
  memo->applyDents = dents;
  memo->applyBlock = block;
  // Only mode 0 makes the row the new live state and allows another snapshot. In other modes the
  // car is rebuilt from the row while the live half stays as it is.
  if (damageMode == 0) {
    memo->liveDents = dents;
    memo->liveBlock = block;
    memo->frozen = 0;
  }
  return true;
}

void Damage_UndoDeformation(CarState* car) {
  CarDamage* d = car ? Damage_GetCar(car->slot) : nullptr;
  if (!d || !Damage_IsEnabled(car->slot)) return;
  for (int p = 0; p < d->partCount && p < kDamageParts; ++p) {
    Mesh* mesh = d->partMesh[p];
    const DentVertex* info = d->partVertexInfo[p];
    if (!mesh || !info || !mesh->vertices) continue;
    for (int v = 0; v < d->partVertexCount[p]; ++v) {
      for (int k = 0; k < 3; ++k) {
        // Each vertex goes back to the rest position and normal kept in its DentVertex, so
        // repeated undoing does not drift. The mesh is then uploaded and its shadow marked for
        // redrawing.
        mesh->vertices[v].position[k] = Damage_FxToFloat(info[v].restPosition[k]);
        mesh->vertices[v].normal[k] = Damage_FxToFloat(info[v].restNormal[k]);
      }
    }
    Model_UploadColours(mesh);
    Shadow_MarkPartDirty(car->primaryNode, mesh);
  }
  // Zone impacts and carried damage are cleared, but the component values are not; they stay old
  // until Damage_ApplyValues runs.
  std::memset(d->zoneImpact, 0, sizeof d->zoneImpact);
  d->sparkHeat = 0;
  d->sparkedThisStep = 0;
  std::memset(d->carried, 0, sizeof d->carried);
  std::memset(d->glassCracked, 0, sizeof d->glassCracked);
  std::memset(d->glassBroken, 0, sizeof d->glassBroken);
  for (int i = 0; i < 8; ++i) NoteGlass(car->slot, i, 0, -1, -1);
  CarEvents_Add(CarEventKind::kLampReset, car->slot);
}

void Damage_RestoreCar(CarState* car) {
  CarDamage* d = car ? Damage_GetCar(car->slot) : nullptr;
  CarDamageMemo* memo = car ? Damage_GetMemo(car->slot) : nullptr;
  if (!d || !memo) return;
  BodyPart_ResetPoses(car);
  Damage_UndoDeformation(car);
  SetUndamagedFactors(d);
  // The dents are replayed through the ordinary impact path, so the car's own impact speed and
  // point are set aside and put back afterwards.
  int32_t keptSpeed[3], keptPoint[3];
  std::memcpy(keptSpeed, car->impactSpeed, sizeof keptSpeed);
  std::memcpy(keptPoint, car->impactPoint, sizeof keptPoint);
  WalkDents(&memo->applyDents, [&](int index) {
    Dent_Decode(&memo->applyDents.dents[index]);
    Damage_HandleImpact(car, nullptr, nullptr, 0, 0, 1);
  });
  std::memcpy(car->impactSpeed, keptSpeed, sizeof keptSpeed);
  std::memcpy(car->impactPoint, keptPoint, sizeof keptPoint);
  // Has to follow Damage_UndoDeformation, which clears the carried values, and precede
  // Damage_ApplyValues, which adds them in.
  for (int i = 0; i < kDamageComponents; ++i) d->carried[i] = Damage_DecodeUnit(memo->applyBlock.value[i]);
  for (int k = 0; k < kBodyPanels; ++k) {
    d->panelLost[k] = memo->applyBlock.panelLost[k];
    BodyPanel_SetLost(car->slot, k, d->panelLost[k]);
  }
  for (int t = 0; t < kHingedTypes; ++t) {
    d->detached[t] = memo->applyBlock.detached[t];
    if (d->detached[t]) Scene_SetViewMask(HingedNode(car, t), 0);
  }
  // The glass reads the values computed here, so it comes second. It runs quietly, since old
  // damage should not be heard breaking again.
  Damage_ApplyValues(car);
  Damage_UpdateGlass(car, 1);
}

void Damage_ClearRange(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    if (CarDamage* d = Damage_GetCar(i)) std::memset(static_cast<void*>(d), 0, sizeof *d);
  }
}

// A car without a body model keeps undamaged factors: a cleared record would leave it
// without engine or brakes.
void Damage_PrepareCars(int, int damageMode, const int16_t* list, int count) {
  // All poses are reset in a pass of their own, before the first car's parts are set up.
  for (int i = 0; list && i < count; ++i) {
    CarState* car = Car_Get(list[i]);
    if (car && IsSlot(car->slot)) BodyPart_ResetPoses(car);
  }
  for (int i = 0; list && i < count; ++i) {
    const int slot = list[i];
    CarDamage* d = Damage_GetCar(slot);
    CarDamageMemo* memo = Damage_GetMemo(slot);
    if (!d) continue;
    std::memset(d->zoneImpact, 0, sizeof d->zoneImpact);
    std::memset(d->value, 0, sizeof d->value);
    std::memset(d->carried, 0, sizeof d->carried);
    std::memset(d->glassCracked, 0, sizeof d->glassCracked);
    std::memset(d->glassBroken, 0, sizeof d->glassBroken);
    d->sparkHeat = 0;
    d->sparkedThisStep = 0;
    d->bodyMaxX = d->bodyMinX = d->bodyMaxZ = d->bodyMinZ = 0;
    std::memcpy(d->strength, kComponentStrength, sizeof d->strength);
    std::memcpy(d->glassEffectId, kGlassEffectIds, sizeof d->glassEffectId);
    SetUndamagedFactors(d);
    if (slot < Session_GetLocalRacerCount()) {
      const uint8_t* row = Session_GetPlayerRow(slot + Session_GetTurnPlayer());
      // Only local racers have a row to load. Without a row the memo stays as it was.
      if (row && !Damage_LoadRow(slot, row, kDamageRowSize, damageMode)) {
        // A row that does not hold together starts the car whole.
        DentList_Clear(&memo->applyDents);
        std::memset(&memo->applyBlock, 0, sizeof memo->applyBlock);
      }
    }
    CarState* car = Car_Get(slot);
    if (!car || !car->primaryNode) continue;
    // The parts must be set up first, because Damage_RestoreCar dents their meshes and measures
    // them against their rest positions.
    Damage_SetupCarParts(slot, car->primaryNode, d);
    Damage_RestoreCar(car);
  }
}

// ---- Replay snapshots ----

void Damage_StoreImage(uint8_t image[kCarDamageImageSize], const CarDamage* damage) {
  DiskLayout_ToDisk(image, damage, &gsCarDamageDiskLayout);
}

bool Damage_LoadImage(CarDamage* damage, const void* image, size_t size) {
  // The size must match exactly; on failure the reason is left in the SDL error.
  if (size != kCarDamageImageSize) {
    SDL_SetError("%llu bytes, not a stored damage record of %u", static_cast<unsigned long long>(size),
                 static_cast<unsigned>(kCarDamageImageSize));
    return false;
  }
  return DiskLayout_ToMemoryChecked(damage, sizeof(CarDamage), image, size, &gsCarDamageDiskLayout);
}

bool Damage_RestoreImage(CarState* car, const void* image, size_t size) {
  // Static, so the record stays off the stack and calls must not overlap. A bad image fails before
  // the car is touched.
  static CarDamage stored;
  CarDamage* d = car ? Damage_GetCar(car->slot) : nullptr;
  if (!d || !Damage_LoadImage(&stored, image, size)) return false;
  Damage_RestoreCar(car);
  if (car->damageApplies) {
    // The part counts describe the live meshes, not the stored ones: a snapshot of
    // another model must not make the deformation read past a part's vertices.
    int32_t counts[kDamageParts];
    std::memcpy(counts, d->partVertexCount, sizeof counts);
    const int32_t partCount = d->partCount;
    // Copies the stored record from partCentre up to tailAlignment over the rebuilt one. What lies
    // before partCentre keeps its live contents, and the part counts are put back below.
    const size_t from = offsetof(CarDamage, partCentre);
    std::memcpy(reinterpret_cast<uint8_t*>(d) + from, reinterpret_cast<const uint8_t*>(&stored) + from,
                offsetof(CarDamage, tailAlignment) - from);
    std::memcpy(d->partVertexCount, counts, sizeof counts);
    d->partCount = partCount;
  }
  return true;
}

void Damage_StepFlicker(CarState*) {}
