/*
 * Fetches text over HTTP on a worker started by the label's command and writes the response into
 * the label, so the click handler doesn't wait for the request.
 */
#include "app/quote_label.h"

#include <string>
#include <utility>

#include "net/http_request.h"

namespace corvane::app {

void QuoteLabel::RegisterCommand() {
    context_.Form().SetCommand("标签_发布百家", [this] {
        if (context_.Config().hosts.quoteUrl.empty()) {
            context_.AppendLog("未配置名言服务地址（data/config.ini 的 QuoteUrl），不获取名言");
            return;
        }
        form::WorkerStart start = form::StartWorker([this](std::uint32_t) { FetchQuote(); });
        if (!start.Started()) {
            context_.AppendLog(form::WorkerStartFailureText(start.failure));
            return;
        }
        slot_.Set(std::move(start.worker));
    });
}

void QuoteLabel::FetchQuote() {
    const std::string& base = context_.Config().hosts.quoteUrl;
    net::HttpRequestArgs request;
    // A base that already has a query is extended with "&": "q?a=1" becomes "q?a=1&encode=text",
    // while "q" becomes "q?encode=text".
    request.url = base + (base.find('?') == std::string::npos ? "?" : "&") + "encode=text";
    context_.Form().SetText("标签_发布百家", net::HttpRequest(request));
}

}  // namespace corvane::app
