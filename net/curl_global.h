#pragma once

namespace corvane::net {

// libcurl's process-wide set-up, made once by main (and by test environments) before any
// thread starts a request, and undone when the object goes away.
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
