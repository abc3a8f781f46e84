#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

// Small readers for the browser's JSON messages: a missing member or one of another
// type reads as empty, so one odd message never stops the kit.
namespace corvane::browser::detail {

inline const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

inline std::string_view StringOf(const rapidjson::Value& object, const char* name) {
    const auto* value = Member(object, name);
    if (value == nullptr || !value->IsString()) {
        return {};
    }
    return {value->GetString(), value->GetStringLength()};
}

inline double NumberOf(const rapidjson::Value& object, const char* name, double fallback = 0) {
    const auto* value = Member(object, name);
    return value != nullptr && value->IsNumber() ? value->GetDouble() : fallback;
}

inline bool BoolOf(const rapidjson::Value& object, const char* name) {
    const auto* value = Member(object, name);
    return value != nullptr && value->IsBool() && value->GetBool();
}

}  // namespace corvane::browser::detail
