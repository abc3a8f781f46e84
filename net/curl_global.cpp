#include "net/curl_global.h"

#include <csignal>

#include <curl/curl.h>

namespace corvane::net {

CurlGlobal::CurlGlobal() {
#ifdef SIGPIPE
    // Every handle sets CURLOPT_NOSIGNAL, so libcurl leaves SIGPIPE alone: a peer that
    // closes a connection while a request writes to it would otherwise end the program.
    // A broken connection must be one failed transfer, so the signal is ignored for the
    // whole process before any transfer starts.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    ok_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

CurlGlobal::~CurlGlobal() {
    if (ok_) {
        curl_global_cleanup();
    }
}

}  // namespace corvane::net
