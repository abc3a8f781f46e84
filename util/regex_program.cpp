#include "util/detail/regex_program.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "util/detail/regex_dialect.h"
#include "util/detail/utf8.h"

namespace corvane::util::detail {

namespace {

std::atomic<bool> jitEnabled{true};

// The interpreter keeps its backtracking frames on the heap; without a limit a hostile
// pattern and subject could take gigabytes.
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

struct RegexProgram::Impl {
    std::unique_ptr<pcre2_code, CodeFree> code;
    std::unique_ptr<pcre2_match_context, MatchContextFree> context;
    bool jit = false;
    int groups = 0;
};

RegexProgram::RegexProgram(std::string_view pattern, bool caseSensitive, bool multiline)
    : impl_(std::make_unique<Impl>()) {
    const std::string translated = TranslatePattern(pattern, multiline);
    std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                            PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
    if (!caseSensitive) {
        options |= PCRE2_CASELESS;
    }
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    impl_->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()),
                                    translated.size(), options, &error, &errorOffset, nullptr));
    if (!impl_->code) {
        return;
    }
    impl_->context.reset(pcre2_match_context_create(nullptr));
    if (!impl_->context) {
        impl_->code.reset();
        return;
    }
    pcre2_set_heap_limit(impl_->context.get(), kHeapLimitKiB);
    // Without JIT support (or with it switched off) the interpreter runs the same pattern.
    impl_->jit = jitEnabled.load(std::memory_order_relaxed) &&
                 pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE) == 0;
    std::uint32_t captures = 0;
    pcre2_pattern_info(impl_->code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
    impl_->groups = static_cast<int>(captures);
}

RegexProgram::~RegexProgram() = default;
RegexProgram::RegexProgram(RegexProgram&&) noexcept = default;
RegexProgram& RegexProgram::operator=(RegexProgram&&) noexcept = default;

bool RegexProgram::valid() const {
    return impl_ && impl_->code;
}

bool RegexProgram::jitCompiled() const {
    return valid() && impl_->jit;
}

int RegexProgram::groupCount() const {
    return valid() ? impl_->groups : 0;
}

bool RegexProgram::ForEachMatch(std::string_view subject, bool global,
                                const MatchVisitor& visit) const {
    if (!valid()) {
        return false;
    }
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(impl_->code.get(), nullptr));
    if (!data) {
        return false;
    }
    // PCRE2 refuses a null subject even when it is empty.
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data() ? subject.data() : "");
    const std::size_t pairs = static_cast<std::size_t>(impl_->groups) + 1;
    std::vector<std::size_t> offsets(pairs * 2);
    for (std::size_t start = 0; start <= subject.size();) {
        // The caller has checked the subject, so PCRE2 need not check it again per call.
        int rc = pcre2_match(impl_->code.get(), text, subject.size(), start, PCRE2_NO_UTF_CHECK,
                             data.get(), impl_->context.get());
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            // The interpreter keeps its frames on the (limited) heap instead.
            rc = pcre2_match(impl_->code.get(), text, subject.size(), start,
                             PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, data.get(), impl_->context.get());
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            return true;
        }
        if (rc < 0) {
            return false;
        }
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
        const std::size_t set = static_cast<std::size_t>(rc);  // pairs that are set
        for (std::size_t i = 0; i < pairs * 2; ++i) {
            offsets[i] = i < set * 2 ? vector[i] : kUnsetOffset;
        }
        visit(offsets);
        const std::size_t matchStart = offsets[0];
        const std::size_t matchEnd = offsets[1];
        if (!global) {
            return true;
        }
        // An empty match moves the next search on by one character; so does a match that
        // \K made end where the search began, which keeps every loop finite.
        if (matchEnd > matchStart && matchEnd > start) {
            start = matchEnd;
            continue;
        }
        const std::size_t from = std::max(matchEnd, start);
        if (from >= subject.size()) {
            return true;
        }
        start = from + CharacterLength(subject, from);
    }
    return true;
}

void SetRegexJitEnabled(bool enabled) {
    jitEnabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace corvane::util::detail
