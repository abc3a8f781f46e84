/*
 * Turns text into a RapidJSON document and back. ParseJson copies the text into the buffer of
 * ParsedJson and picks the reader flags; ParseInPlace then sends the reader's events through
 * DepthLimitedHandler into the document. Strings end up pointing into that buffer, so it must stay
 * unchanged for as long as the document is used.
 */
#include "util/json_parse.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "util/charset.h"

namespace corvane::util {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Forwards SAX events to the document and refuses to open a container beyond the depth
// limit, which stops the parse there.
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned i) { return document_.Uint(i); }
    bool Int64(int64_t i) { return document_.Int64(i); }
    bool Uint64(uint64_t i) { return document_.Uint64(i); }
    bool Double(double d) { return document_.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.RawNumber(str, length, copy);
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.String(str, length, copy);
    }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.Key(str, length, copy);
    }
    bool StartObject() { return Enter() && document_.StartObject(); }
    bool EndObject(rapidjson::SizeType count) {
        // Leaving a container gives its level back, so siblings do not add up: "[[],[]]" reaches
        // depth 2, not 3.
        --depth_;
        return document_.EndObject(count);
    }
    bool StartArray() { return Enter() && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType count) {
        --depth_;
        return document_.EndArray(count);
    }

private:
    // Counts before comparing, so level 1000 is still accepted and level 1001 returns false, which
    // ends the parse.
    bool Enter() { return ++depth_ <= kMaxJsonDepth; }

    rapidjson::Document& document_;
    int depth_ = 0;
};

// The flags are a template parameter because Reader::Parse takes them at compile time.
template <unsigned kFlags>
bool ParseInPlace(ParsedJson& parsed) {
    // Decoded strings overwrite their source, which is never shorter than the result. The string's
    // closing NUL marks the end of input.
    rapidjson::InsituStringStream stream(parsed.buffer.data());
    bool complete = false;
    auto generate = [&](rapidjson::Document& document) {
        DepthLimitedHandler handler(document);
        rapidjson::Reader reader;
        // The iterative flag keeps nesting off the call stack while parsing, and full precision
        // rounds decimals to the nearest double.
        constexpr unsigned kAll = kFlags | rapidjson::kParseInsituFlag |
                                  rapidjson::kParseIterativeFlag |
                                  rapidjson::kParseFullPrecisionFlag;
        if (reader.Parse<kAll>(stream, handler).IsError()) {
            return false;
        }
        // The reader takes a NUL byte for the end of the text; anything behind one
        // would be silently dropped, so such a text is not JSON.
        complete = stream.Tell() == parsed.buffer.size();
        return true;
    };
    // Populate takes over the built value only when the generator returns true.
    parsed.document.Populate(generate);
    // With "1", a NUL and "2", the value 1 is already in the document though the reader stopped at
    // 1 of 3 bytes, so it is removed again.
    if (!complete) {
        parsed.document.SetNull();
    }
    return complete;
}

}  // namespace

bool ParseJson(std::string_view text, ParsedJson& parsed, JsonDialect dialect) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    // A fresh document: the old one's pool would otherwise keep growing across parses.
    parsed.document = rapidjson::Document();
    parsed.buffer.assign(text);
    // "[1,2,]" is an array of two here and an error in the strict dialect.
    if (dialect == JsonDialect::kScriptLiteral) {
        return ParseInPlace<rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag>(
            parsed);
    }
    return ParseInPlace<rapidjson::kParseNoFlags>(parsed);
}

std::string TextAsUtf8(std::string_view text) {
    // UTF-8 is tried first, so GBK bytes that also form valid UTF-8 are kept as UTF-8; plain ASCII
    // reads the same either way.
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    return GbkToUtf8(text);
}

std::string JsonTextOf(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace corvane::util
