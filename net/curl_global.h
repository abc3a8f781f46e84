#pragma once

namespace corvane::net {

// libcurl's process-wide set-up, made once by main (and by test environments) before any
// thread starts a request, and undone when the object goes away. It also makes the
// process ignore SIGPIPE, which libcurl needs of a program whose handles set
// CURLOPT_NOSIGNAL.
class CurlGlobal {
public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;

    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

}  // namespace corvane::net
