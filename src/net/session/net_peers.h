// Where a search looks besides the local network: the configured peer entries and the
// online machines of a private overlay network, listed by that network's own tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One "name" or "name:port" entry: the name before the last colon, the port the decimal
// digits at the start of what follows (none: 0). Without a colon, `defaultPort`.
struct NetPeerEntry {
  std::string name;
  uint16_t port = 0;
};
NetPeerEntry Net_ParsePeerEntry(std::string_view entry, uint16_t defaultPort);
// A peer setting cut at spaces, tabs and commas; empty pieces are skipped.
std::vector<std::string> Net_SplitPeers(std::string_view text);

// The addresses of the overlay tool's status lines: a line is taken when it starts with
// four numbers below 256 joined by dots and followed by a space or a tab, and neither
// begins with "#" nor mentions "offline" anywhere.
std::vector<std::string> Net_ParseOverlayStatus(std::string_view output);

// Runs `program` (looked up in PATH when it holds no slash) with its arguments, no
// shell between, standard input and error closed, and returns what it printed on
// standard output within `timeoutMs` (at most 64 KiB). False when it could not be
// started or did not finish in time (it is then killed).
bool Net_RunTool(const std::string& program, const std::vector<std::string>& args, uint32_t timeoutMs,
                 std::string* output);

// The overlay network's online machines, asked of the tool `program` ("status"); empty
// when the tool is absent, fails or lists none.
std::vector<std::string> Net_ListPeersFrom(const std::string& program);
// The same for the installed tool: the peer-list callback of the settings.
std::vector<std::string> Net_ListTailscalePeers();
