/*
 * Sets libcurl options on an easy handle step by step, and turns a failed transfer's code into
 * text. Each setter stops at the first option libcurl refuses and returns false. Header text goes
 * line by line into a list that libcurl reads during the transfer, so the list has to live until
 * then; the same holds for a request body. The error buffer has to be attached before the transfer
 * for the failure text to draw on it.
 */
#include "net/detail/request_setup.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "net/detail/ascii_text.h"
#include "net/http_method.h"
#include "util/text.h"

namespace corvane::net::detail {

namespace {

// Looks at names only: each is trimmed and compared without regard to case, so "accept : x" counts
// as "Accept". Lines without a colon are passed over.
bool HasHeaderNamed(std::string_view headers, std::string_view name) {
    for (std::string_view line : SplitAtAnyOf(headers, "\r\n")) {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            EqualsIgnoreCase(util::Trim(line.substr(0, colon)), name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool PrepareGet(CURL* easy, const std::string& address, const CurlHeaderList& headers,
                bool followRedirects) {
    // libcurl copies the address string but keeps only a pointer to the header list, hence the
    // lifetime rule for `headers` alone.
    return curl_easy_setopt(easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.Get()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
}

bool ApplyMethodAndBody(CURL* easy, int methodCode, const std::string& body, bool bodyForGet) {
    const int code = HttpMethodCode(methodCode);
    const std::string method(HttpMethodName(code));
    // Code 1 sends a body even when it is empty, code 2 never does, and code 0 needs both a
    // non-empty body and `bodyForGet`. With code 0, body "a=1" and `bodyForGet` false, neither
    // branch below applies and the handle keeps the method it had.
    const bool sendBody = code == 1 || (!body.empty() && code != 2 && (code != 0 || bodyForGet));
    bool ok = true;
    if (code == 2) {
        ok = curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else if (code == 1) {
        // A plain POST, so that a 301/302/303 redirect goes on as GET like browsers do.
        ok = curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
    } else if (code != 0 || sendBody) {
        // POSTFIELDS makes libcurl send a body; the custom request keeps the method name.
        ok = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
    }
    if (ok && sendBody) {
        // The explicit size keeps libcurl from measuring the body with strlen, which would cut it
        // at a zero byte. POSTFIELDS stores the pointer without copying, so `body` must stay
        // unchanged until the transfer ends.
        ok = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(body.size())) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
    }
    return ok;
}

bool AppendHeaderLine(CurlHeaderList& list, std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || util::Trim(line.substr(0, colon)).empty()) {
        return false;
    }
    if (util::Trim(line.substr(colon + 1)).empty()) {
        // libcurl's notation for a header without a value is "Name;", which it sends as "Name:".
        // So "X-Empty:  " is stored as "X-Empty;".
        return list.Append(std::string(util::Trim(line.substr(0, colon))) + ";");
    }
    return list.Append(line);
}

bool AppendHeaderText(CurlHeaderList& list, std::string_view headers, bool skipInvalid) {
    for (std::string_view line : SplitAtAnyOf(headers, "\r\n")) {
        // Blank lines are skipped before the check, so they never count as refused. Lines added
        // before a refusal stay in the list.
        if (!util::Trim(line).empty() && !AppendHeaderLine(list, line) && !skipInvalid) {
            return false;
        }
    }
    return true;
}

bool SuppressUnaskedHeaders(CurlHeaderList& list, std::string_view sentHeaders) {
    for (std::string_view name : {"Accept", "Expect", "Content-Type"}) {
        // "Accept:" with nothing after the colon tells libcurl to leave its own header out. It is
        // appended directly, because AppendHeaderLine would turn it into "Accept;" and send an
        // empty header instead.
        if (!HasHeaderNamed(sentHeaders, name) && !list.Append(std::string(name) + ":")) {
            return false;
        }
    }
    return true;
}

std::string PickProxy(std::string_view proxyList, bool https) {
    const std::string_view scheme = https ? "https" : "http";
    std::string fallback;
    for (std::string_view entry : SplitAtAnyOf(proxyList, "; \t")) {
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // Only the first entry without a scheme is kept, and the loop goes on since a matching
            // scheme may still follow. For "p:3128;https=q:8443" a TLS address gets "q:8443" and a
            // plain one "p:3128".
            if (fallback.empty()) {
                fallback = entry;
            }
        } else if (EqualsIgnoreCase(entry.substr(0, equals), scheme)) {
            // An entry such as "https=" yields an empty string here, which ApplyProxy takes as a
            // direct connection, even when a fallback was found.
            return std::string(entry.substr(equals + 1));
        }
    }
    return fallback;
}

bool ApplyProxy(CURL* easy, std::string_view proxy) {
    if (proxy.empty()) {
        // An empty string, not null: proxies from the environment must not apply either.
        return curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
    }
    const std::string address = "http://" + std::string(proxy);
    return curl_easy_setopt(easy, CURLOPT_PROXY, address.c_str()) == CURLE_OK;
}

bool ApplyTimeouts(CURL* easy, long long milliseconds) {
    // The lower bound matters because libcurl reads a connect timeout of 0 as its own default, not
    // as no wait. The upper bound keeps the value within a long and leaves room for the 999 added
    // below. For 1500 ms the stall time is (1500 + 999) / 1000 = 2 seconds.
    const long limit = static_cast<long>(std::clamp<long long>(milliseconds, 1, LONG_MAX / 2));
    // The stall limit counts whole seconds; round up so a short limit still allows one.
    const long stallSeconds = std::max<long>(1, (limit + 999) / 1000);
    return curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limit) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK;
}

bool ApplySizeLimit(CURL* easy, std::size_t bytes) {
    // libcurl takes 0 as no limit at all.
    return curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bytes)) ==
           CURLE_OK;
}

bool ApplyErrorBuffer(CURL* easy, char (&buffer)[CURL_ERROR_SIZE]) {
    // Cleared first, so that FailureReason finds an empty string when libcurl writes no message.
    // libcurl keeps the pointer, so the buffer must outlive its use by the handle.
    buffer[0] = '\0';
    return curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, buffer) == CURLE_OK;
}

std::string FailureReason(CURLcode code, const char (&buffer)[CURL_ERROR_SIZE]) {
    // The codes listed here ignore the buffer, even when it holds a more detailed message.
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "不支持的协议";
        case CURLE_URL_MALFORMAT:
            return "地址格式错误";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "无法解析代理服务器的主机名";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "无法解析主机名";
        case CURLE_COULDNT_CONNECT:
            return "无法连接服务器";
        case CURLE_PARTIAL_FILE:
            return "回答不完整";
        case CURLE_WRITE_ERROR:
            return "写入数据失败";
        case CURLE_OPERATION_TIMEDOUT:
            return "超时";
        case CURLE_SSL_CONNECT_ERROR:
            return "安全连接失败";
        case CURLE_ABORTED_BY_CALLBACK:
            return "已中止";
        case CURLE_TOO_MANY_REDIRECTS:
            return "重定向次数过多";
        case CURLE_GOT_NOTHING:
            return "服务器没有回答";
        case CURLE_SEND_ERROR:
            return "发送数据失败";
        case CURLE_RECV_ERROR:
            return "接收数据失败";
        case CURLE_BAD_CONTENT_ENCODING:
            return "回答的压缩格式无法解码";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "服务器证书验证失败";
        case CURLE_SSL_CACERT_BADFILE:
            return "无法读取证书文件";
        case CURLE_FILESIZE_EXCEEDED:
            return "回答超过大小限制";
        default:
            break;
    }
    return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

}  // namespace corvane::net::detail
