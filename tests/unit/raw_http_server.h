#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace test_support {

// A loopback TCP server for responses that cpp-httplib cannot give: it reads
// each request head and hands the connection to a script, which may answer
// late, stall, trickle or stop halfway. Connections are served one at a time.
class RawHttpServer {
public:
    using Script = std::function<void(int socket, const std::string& request_head)>;

    explicit RawHttpServer(Script script);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] std::string url(std::string_view path) const;

    // False once the peer has gone.
    static bool send_all(int socket, std::string_view data);
    // Blocks until the peer closes the connection (or the server stops).
    static void wait_for_close(int socket);

private:
    void serve();

    Script script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::mutex client_mutex_;
    int client_ = -1;
    std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens.
std::uint16_t closed_loopback_port();

}  // namespace test_support
