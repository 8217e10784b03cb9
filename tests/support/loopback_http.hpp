/*
 * Answers requests on one background thread, which the constructor starts and the destructor
 * joins. A test registers bodies, passes the built address to the code under test, then reads back
 * the requested paths. The bodies and the path log are shared between threads under one mutex,
 * while the socket and port are set before the thread starts.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 and a port the system picks, serving fixed bodies by path, for
// tests of code that downloads. One connection at a time; every reply closes its connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantora::test_support {

class LoopbackHttp {
 public:
  LoopbackHttp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    // Port 0 let the system choose, so the real port is read back here. The socket already
    // listens, so clients can connect before the thread reaches accept.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  // The socket is closed only after the join, so the thread never uses a descriptor number that
  // has been reused.
  ~LoopbackHttp() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes the blocked accept
    thread_.join();
    ::close(fd_);
  }

  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  void put(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[path] = std::move(body);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  void serve() {
    for (;;) {
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // One read may bring only part of the header, so reading goes on until the blank line, the
      // end of input or an error.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      std::string path;
      if (auto first = request.find(' '); first != std::string::npos) {
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 6 - 3 - 1 = 2 characters
        // from 4: "/a". A query string stays in the path.
        path = request.substr(first + 1, request.find(' ', first + 1) - first - 1);
      }
      std::string response;
      {
        std::lock_guard lock(mutex_);
        // Logged before the reply is sent, even for a 404, so a client that has its answer finds
        // its path in the log.
        requested_.push_back(path);
        auto it = bodies_.find(path);
        if (it == bodies_.end()) {
          response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
          response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                     std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second;
        }
      }
      // A write may accept fewer bytes than offered, so the rest is sent in further rounds.
      for (std::size_t sent = 0; sent < response.size();) {
        ssize_t n = ::write(client, response.data() + sent, response.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::vector<std::string> requested_;
};

}  // namespace vantora::test_support
