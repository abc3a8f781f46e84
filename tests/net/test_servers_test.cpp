// The shared test servers are themselves checked here, so that a failure in a request
// mechanism's test never has to be told apart from a broken fixture.
#include <filesystem>
#include <string>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/local_http_server.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/test_certificate_authority.h"

namespace corvane::test_support {
namespace {

// Sends `bytes` on a fresh loopback connection and returns everything until the peer closes.
std::string Exchange(int port, const std::string& bytes) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    // A refused connection or a short send skips the reading and leaves the answer empty, which
    // the closed port test relies on.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
        char chunk[4096];
        ssize_t received;
        // recv gives 0 when the peer closes and -1 on an error, and both end the loop. A peer that
        // keeps the connection open would hold it here, so the last request sent must make the
        // server close.
        while ((received = ::recv(socket, chunk, sizeof chunk, 0)) > 0) {
            answer.append(chunk, static_cast<size_t>(received));
        }
    }
    ::close(socket);
    return answer;
}

TEST(TestServers, CertificateAuthorityWritesPemFilesAndSpkiHash) {
    TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    EXPECT_GT(std::filesystem::file_size(authority.CaCertificatePath()), 0u);
    EXPECT_GT(std::filesystem::file_size(authority.ServerCertificatePath()), 0u);
    EXPECT_GT(std::filesystem::file_size(authority.ServerKeyPath()), 0u);
    // 32 bytes of SHA-256 are 44 Base64 characters ending in one "=".
    ASSERT_EQ(authority.ServerSpkiSha256Base64().size(), 44u);
    EXPECT_EQ(authority.ServerSpkiSha256Base64().back(), '=');
}

TEST(TestServers, TlsServerIsTrustedThroughItsAuthorityOnly) {
    TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    LocalHttpServer server(authority);
    server.Routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hi", "text/plain");
    });
    ASSERT_TRUE(server.Start());

    // Verification also matches the host against the certificate, so the one server certificate
    // has to cover both the address and the name.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        httplib::SSLClient trusting(host, server.Port());
        trusting.set_ca_cert_path(authority.CaCertificatePath().c_str());
        trusting.enable_server_certificate_verification(true);
        auto answer = trusting.Get("/hello");
        ASSERT_TRUE(answer) << host << ": " << httplib::to_string(answer.error());
        EXPECT_EQ(answer->body, "hi");
    }

    // A second authority, unrelated to the one that signed the server's certificate, so the chain
    // cannot be verified against it.
    TestCertificateAuthority stranger;
    httplib::SSLClient doubting("127.0.0.1", server.Port());
    doubting.set_ca_cert_path(stranger.CaCertificatePath().c_str());
    doubting.enable_server_certificate_verification(true);
    EXPECT_FALSE(doubting.Get("/hello"));
    // The two trusted requests only: the doubting client gives up during the TLS handshake, before
    // it sends any HTTP.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(TestServers, LocalServerHasTheRequestOnRecordOnceTheClientHasItsAnswer) {
    LocalHttpServer server;
    server.Routes().Post("/form", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("got it", "text/plain");
    });
    ASSERT_TRUE(server.Start());
    httplib::Client client("127.0.0.1", server.Port());
    // Repeated because a server that recorded a request after answering it would fail only now and
    // then. In round i the list must already hold i + 1 entries when Post returns.
    for (int i = 0; i < 20; ++i) {
        auto answer =
            client.Post("/form?n=1", "a=" + std::to_string(i), "application/x-www-form-urlencoded");
        ASSERT_TRUE(answer);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(requests.back().method, "POST");
        EXPECT_EQ(requests.back().target, "/form?n=1");
        EXPECT_EQ(requests.back().body, "a=" + std::to_string(i));
        EXPECT_EQ(requests.back().headers.find("Content-Type")->second,
                  "application/x-www-form-urlencoded");
    }
}

TEST(TestServers, RawServerRecordsExactBytesAndServesKeptAliveRequests) {
    // The body tells the two requests apart. Only the answer to the one with a body carries
    // "Connection: close", so the connection outlives the first answer and then ends, which lets
    // Exchange return.
    RawHttpServer server([](const RawRequest& request) {
        return RawHttpServer::Response(200, "OK", request.body.empty() ? "first" : "second",
                                       request.body.empty() ? "" : "Connection: close\r\n");
    });
    ASSERT_TRUE(server.Start());
    // Both requests leave in a single send, so the server has to find the boundary itself: the
    // blank line ends the first, and Content-Length: 3 delimits "abc" in the second.
    const std::string answer = Exchange(server.Port(),
                                        "GET /a HTTP/1.1\r\nhost: x\r\nX-One:1\r\n\r\n"
                                        "POST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(answer,
              "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 6\r\n\r\nsecond");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].RequestLine(), "GET /a HTTP/1.1");
    // Header lines are kept as sent, with the lower-case name and without a space added after the
    // colon.
    EXPECT_EQ(requests[0].HeaderLines(), (std::vector<std::string>{"host: x", "X-One:1"}));
    // The lookup ignores case, yet returns the line in its original spelling.
    EXPECT_EQ(requests[0].HeaderLinesNamed("Host"), (std::vector<std::string>{"host: x"}));
    EXPECT_EQ(requests[1].body, "abc");
}

TEST(TestServers, ClosedPortRefusesConnections) {
    const int port = ClosedLoopbackPort();
    ASSERT_GT(port, 0);
    // An empty answer is what Exchange gives when connect fails.
    EXPECT_EQ(Exchange(port, "GET / HTTP/1.1\r\n\r\n"), "");
}

}  // namespace
}  // namespace corvane::test_support
