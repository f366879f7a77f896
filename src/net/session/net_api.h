// The flat interface through which the game reaches network play: result codes,
// caller-owned records (their size in the first field) and callbacks that return 0 to
// stop. The one session object is made by the first Net_InitConnection and lives until
// Net_Shutdown at program exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/session/net_session.h"

extern NetSession* gpNetSession;

using NetConnectionCallback = int (*)(uint32_t index, const char* name, void* context);
using NetSessionCallback = int (*)(const SessionDesc* desc, void* context);
using NetPlayerCallback = int (*)(uint32_t id, const NetPlayerName* name, void* context);

inline constexpr const char* kNetConnectionName = "Internet / LAN (UDP)";

// The settings of the [net] section: net.port (1-65535, else 28620), net.peers,
// net.broadcast, net.tailscale ("0" or "off" in any case: no overlay peers).
NetSettings Net_SettingsFromConfig();

NetResult Net_EnumConnections(NetConnectionCallback callback, void* context);
NetResult Net_InitConnection(uint32_t index);
// Keeps a search alive and reports what it found so far; the time-out is not used.
NetResult Net_EnumSessions(const uint8_t* application, uint32_t timeoutMs, NetSessionCallback callback, void* context);
NetResult Net_Open(const SessionDesc* desc, uint32_t flags);
NetResult Net_Close();
// The name and password pointers stay valid until the next call of this function.
NetResult Net_GetSessionDesc(SessionDesc* out);
NetResult Net_SetSessionDesc(const SessionDesc* desc);
NetResult Net_CreatePlayer(uint32_t* outId, const NetPlayerName* name, const void* data, uint32_t size);
NetResult Net_DestroyPlayer(uint32_t id);
NetResult Net_EnumPlayers(NetPlayerCallback callback, void* context);
NetResult Net_SetPlayerData(uint32_t id, const void* data, uint32_t size);
NetResult Net_Send(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size);
NetResult Net_Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size);
void Net_Shutdown();

// Whether a player of the session sits on the host's machine (false for an unknown id
// or without a session).
bool Net_IsHostMachinePlayer(uint32_t id);
