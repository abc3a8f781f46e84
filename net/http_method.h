#pragma once

#include <string_view>

namespace corvane::net {

// The method numbering shared by the three request mechanisms: 0 GET, 1 POST, 2 HEAD,
// 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT. Any other number means GET.
constexpr std::string_view HttpMethodName(int methodCode) {
    switch (methodCode) {
        case 1:
            return "POST";
        case 2:
            return "HEAD";
        case 3:
            return "PUT";
        case 4:
            return "OPTIONS";
        case 5:
            return "DELETE";
        case 6:
            return "TRACE";
        case 7:
            return "CONNECT";
        default:
            return "GET";
    }
}

// The code a caller's number stands for: out-of-range numbers become 0 (GET).
constexpr int HttpMethodCode(int methodCode) {
    return methodCode >= 0 && methodCode <= 7 ? methodCode : 0;
}

}  // namespace corvane::net
