// ENet carries the network session: a reliable packet crosses loopback both ways.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Runs a server and a client host in one thread and services them in turn, because ENet has no
// thread of its own. The client's connect event triggers the send, and the server's receive event
// ends the loop.
TEST(Enet, ReliablePacketOverLoopback) {
  ASSERT_EQ(enet_initialize(), 0);
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = 0;  // any free port
  ENetHost* server = enet_host_create(&address, 4, 2, 0, 0);
  ASSERT_NE(server, nullptr);
  ENetAddress bound{};
  // Port 0 let the system choose, so the client's target port has to be read back from the socket.
  ASSERT_EQ(enet_socket_get_address(server->socket, &bound), 0);
  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(client, nullptr);

  ENetAddress target{};
  enet_address_set_host(&target, "127.0.0.1");
  target.port = bound.port;
  ENetPeer* peer = enet_host_connect(client, &target, 2, 42);
  ASSERT_NE(peer, nullptr);

  bool connected = false, received = false;
  std::string payload;
  unsigned connectData = 0;
  // An idle service call waits 1 ms, so a failed exchange gives up after about 400 x 2 x 1 ms =
  // 0.8 s.
  for (int i = 0; i < 400 && !received; ++i) {
    ENetEvent ev;
    while (enet_host_service(client, &ev, 1) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT && !connected) {
        connected = true;
        const char text[] = "ZEPH hello";
        // sizeof counts the terminating null, 11 bytes here, which lets the server read the data
        // as a C string.
        enet_peer_send(peer, 0, enet_packet_create(text, sizeof text, ENET_PACKET_FLAG_RELIABLE));
      }
    }
    while (enet_host_service(server, &ev, 1) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connectData = ev.data;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        payload.assign(reinterpret_cast<const char*>(ev.packet->data));
        received = true;
        enet_packet_destroy(ev.packet);
      }
    }
  }
  EXPECT_TRUE(connected);
  EXPECT_EQ(connectData, 42u);
  EXPECT_EQ(payload, "ZEPH hello");
  enet_peer_reset(peer);
  enet_host_destroy(client);
  enet_host_destroy(server);
  enet_deinitialize();
}
