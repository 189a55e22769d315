/*
 * Runs a loopback TCP listener on a kernel-chosen port, with a worker thread that accepts one
 * connection at a time. The worker reads each request head, passes socket and head to the script,
 * and closes the connection when the script returns. It publishes the open connection under
 * client_mutex_. This lets the destructor shut down both the listener and the connection, which
 * unblocks accept or any read inside the script so the thread can be joined.
 */
#include "raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace test_support {

namespace {

sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

std::uint16_t bound_port(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Reads one byte at a time so nothing past the blank line is consumed, leaving any request body on
// the socket for the script. It stops early if the peer closes.
std::string read_request_head(int socket) {
    std::string head;
    char byte = 0;
    while (head.find("\r\n\r\n") == std::string::npos && recv(socket, &byte, 1, 0) == 1) head += byte;
    return head;
}

}  // namespace

RawHttpServer::RawHttpServer(Script script) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback_address(0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = bound_port(listener_);
    thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
    shutdown(listener_, SHUT_RDWR);
    {
        std::lock_guard lock(client_mutex_);
        if (client_ >= 0) shutdown(client_, SHUT_RDWR);
    }
    // Joining before close keeps the listener descriptor valid for as long as the worker may still
    // be inside accept.
    thread_.join();
    close(listener_);
}

std::string RawHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawHttpServer::serve() {
    for (;;) {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        {
            std::lock_guard lock(client_mutex_);
            client_ = client;
        }
        script_(client, read_request_head(client));
        {
            std::lock_guard lock(client_mutex_);
            client_ = -1;
        }
        close(client);
    }
}

bool RawHttpServer::send_all(int socket, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a send to a departed peer return an error instead of raising SIGPIPE.
        const ssize_t sent = send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

void RawHttpServer::wait_for_close(int socket) {
    char buffer[256];
    while (recv(socket, buffer, sizeof buffer, 0) > 0) {
    }
}

std::uint16_t closed_loopback_port() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback_address(0);
    bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const std::uint16_t port = bound_port(probe);
    close(probe);
    return port;
}

}  // namespace test_support
