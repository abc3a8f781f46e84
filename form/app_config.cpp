/*
 * Turns the configuration file into an AppConfig. The text, from the file or the built-in default,
 * is parsed into one document, whose values are laid over the struct's own defaults before empty
 * device fields are filled. The same document then takes the device values and is saved if
 * something was generated or the file was missing. A failure to read or write comes back as text
 * beside the configuration.
 */
#include "form/app_config.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>

#include "util/atomic_file.h"
#include "util/ini_document.h"
#include "util/shell_words.h"
#include "util/text.h"

namespace corvane::form {

namespace {

// Serves both as the content of a new file and as the text parsed on that first start. The hosts
// and the browser path given here repeat the initial values in AppConfig, which apply when a key
// is absent, so change both together.
constexpr std::string_view kDefaultConfigText =
    R"(; Corvane deployment settings. Read once at start: edit them while the program is closed.
; An empty host or secret switches off the feature that needs it; the log says so once.
; Values end at a ';' that follows a blank.

[hosts]
; host[:port] of the site; site addresses are "https://" + SiteHost + path
SiteHost=www.ixigua.com
SiteDomain=ixigua.com
HaokanHost=haokan.baidu.com
TencentHost=v.qq.com
; host[:port] of the article-information API, plain http
ArticleApiHost=
; host[:port] of the category-stream API, plain http
FeedApiHost=
; host of the de-duplication service (its ports are fixed)
DedupHost=
; host[:port] (plain http) or a full https:// base address
ComponentServer=
; full address of the quote service
QuoteUrl=

[secrets]
SigningSalt=
TtreqToken=

[device]
; generated on first start when empty
iid=
device_id=
uuid=
openudid=
_rticket=
cdid=

[browser]
Executable=/usr/bin/chromium
; extra switches, split like a shell splits words
ExtraArgs=

[tls]
; PEM file of extra trusted authorities; empty = system store
CaBundle=

[downloader]
; expected SHA-256 of a provisioned bin/youtube.exe
Sha256=

[monitor]
; seconds in the day the author monitor's order by posting rate reckons with; empty = 86400.
; Only a stand-in site that runs time faster changes it.
DaySeconds=
)";

// A day of more than a year is no day the monitor could keep to.
constexpr long long kLongestDay = 366LL * 86400;

// A value ends at a ';' that follows a blank, so a comment may stand behind it.
std::string WithoutComment(std::string value) {
    // Starts at 1 because the test looks at the character before. "a;b ;c" keeps its first ';',
    // which follows a letter, and is cut at index 4 to "a;b ", which the loop below trims to
    // "a;b".
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
            value.resize(i);
            break;
        }
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.pop_back();
    }
    return value;
}

// Keeps only a reference, so the document has to outlive the reader.
class Reader {
public:
    explicit Reader(const util::IniDocument& document) : document_(document) {}

    void Read(std::string_view section, std::string_view key, std::string& target) const {
        // A key without a value in the document leaves the default in `target`; an empty value
        // that is found replaces it, which is how a preset host gets switched off.
        if (auto value = document_.Value(section, key)) {
            target = WithoutComment(*value);
        }
    }

private:
    const util::IniDocument& document_;
};

std::string RandomText(std::mt19937_64& random, std::string_view alphabet, std::size_t length,
                       bool noLeadingZero = false) {
    // Both bounds are inclusive, hence the -1; an empty alphabet would wrap it around to a huge
    // index.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    while (text.size() < length) {
        char c = alphabet[pick(random)];
        // Draws again instead of swapping the zero for a fixed digit, so the first digit is spread
        // evenly over 1 to 9 and the length still comes out exact.
        if (noLeadingZero && text.empty() && c == '0') {
            continue;
        }
        text += c;
    }
    return text;
}

// Fills empty device parameters; true when anything was generated.
bool GenerateMissingDevice(AppConfig::Device& device) {
    std::random_device seed;
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined; two
    // draws together fill the 64-bit seed.
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    constexpr std::string_view kDigits = "0123456789";
    constexpr std::string_view kHex = "0123456789abcdef";
    constexpr std::string_view kLowerAlnum = "abcdefghijklmnopqrstuvwxyz0123456789";
    bool generated = false;
    // `make` runs only for an empty field, so parameters already set in the file survive when
    // others are missing.
    auto fill = [&](std::string& field, auto make) {
        if (field.empty()) {
            field = make();
            generated = true;
        }
    };
    fill(device.iid, [&] { return RandomText(random, kDigits, 12, true); });
    fill(device.deviceId, [&] { return RandomText(random, kDigits, 11, true); });
    fill(device.uuid, [&] { return RandomText(random, kDigits, 15, true); });
    fill(device.openudid, [&] { return RandomText(random, kHex, 16); });
    // Not random: the current time in milliseconds since the epoch, which then stays fixed once it
    // is saved.
    fill(device.rticket, [] {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    });
    // Groups of 8, 4, 4, 4 and 12 characters with four hyphens, 36 in all; the letters run to z,
    // not just to f.
    fill(device.cdid, [&] {
        return RandomText(random, kLowerAlnum, 8) + "-" + RandomText(random, kLowerAlnum, 4) + "-" +
               RandomText(random, kLowerAlnum, 4) + "-" + RandomText(random, kLowerAlnum, 4) + "-" +
               RandomText(random, kLowerAlnum, 12);
    });
    return generated;
}

}  // namespace

ConfigLoadResult LoadOrCreateConfig(const std::filesystem::path& file) {
    ConfigLoadResult result;
    std::string text;
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // Returning here keeps a file that exists but can't be opened from being overwritten with
        // defaults. The device fields stay empty in that case. An empty file doesn't end up here,
        // as copying nothing marks `content` as failed, not `in`.
        if (!in) {
            result.problem = "无法读取 " + file.string();
            return result;
        }
        text = content.str();
    } else {
        text = kDefaultConfigText;
    }

    util::IniDocument document = util::IniDocument::Parse(text);
    Reader reader(document);
    AppConfig& config = result.config;
    reader.Read("hosts", "SiteHost", config.hosts.siteHost);
    reader.Read("hosts", "SiteDomain", config.hosts.siteDomain);
    reader.Read("hosts", "HaokanHost", config.hosts.haokanHost);
    reader.Read("hosts", "TencentHost", config.hosts.tencentHost);
    reader.Read("hosts", "ArticleApiHost", config.hosts.articleApiHost);
    reader.Read("hosts", "FeedApiHost", config.hosts.feedApiHost);
    reader.Read("hosts", "DedupHost", config.hosts.dedupHost);
    reader.Read("hosts", "ComponentServer", config.hosts.componentServer);
    reader.Read("hosts", "QuoteUrl", config.hosts.quoteUrl);
    reader.Read("secrets", "SigningSalt", config.secrets.signingSalt);
    reader.Read("secrets", "TtreqToken", config.secrets.ttreqToken);
    reader.Read("device", "iid", config.device.iid);
    reader.Read("device", "device_id", config.device.deviceId);
    reader.Read("device", "uuid", config.device.uuid);
    reader.Read("device", "openudid", config.device.openudid);
    reader.Read("device", "_rticket", config.device.rticket);
    reader.Read("device", "cdid", config.device.cdid);
    reader.Read("browser", "Executable", config.browser.executable);
    std::string extraArgs;
    reader.Read("browser", "ExtraArgs", extraArgs);
    config.browser.extraArgs = util::SplitShellWords(extraArgs);
    std::string caBundle;
    reader.Read("tls", "CaBundle", caBundle);
    config.caBundle = caBundle;
    reader.Read("downloader", "Sha256", config.downloaderSha256);
    std::string daySeconds;
    reader.Read("monitor", "DaySeconds", daySeconds);
    // The digit test turns away "3600s" and "-5", the range anything above 366 * 86400 = 31622400.
    // A rejected value leaves the default of 86400 and isn't reported in `problem`.
    if (const long long seconds = util::LeadingInteger(daySeconds);
        daySeconds.find_first_not_of("0123456789") == std::string::npos && seconds >= 1 &&
        seconds <= kLongestDay) {
        config.monitor.daySeconds = seconds;
    }

    bool missingFile = !std::filesystem::exists(file, error);
    // The generating call has to stand first: with the operands swapped, a missing file would
    // short-circuit the test and be saved without a device identity.
    if (GenerateMissingDevice(config.device) || missingFile) {
        document.SetValue("device", "iid", config.device.iid);
        document.SetValue("device", "device_id", config.device.deviceId);
        document.SetValue("device", "uuid", config.device.uuid);
        document.SetValue("device", "openudid", config.device.openudid);
        document.SetValue("device", "_rticket", config.device.rticket);
        document.SetValue("device", "cdid", config.device.cdid);
        // The error is not looked at here, because without the folder the write below fails and
        // reports the problem.
        std::filesystem::create_directories(file.parent_path(), error);
        // After a failed write the generated identity still serves this run, but the next start
        // finds the fields empty and generates another.
        if (!util::WriteFileAtomically(file, document.Text("\n"))) {
            result.problem = "无法写入 " + file.string();
        }
    }
    return result;
}

std::vector<std::string> ConfigSecrets(const AppConfig& config) {
    // An unset secret stays in the list as an empty string. The strings are copies, so they may
    // outlive `config`.
    return {config.secrets.signingSalt, config.secrets.ttreqToken};
}

}  // namespace corvane::form
