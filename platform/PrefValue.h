#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Clock.h"

namespace mac {

// One value of a preferences domain: a Boolean, an integer, a real number, a text, a date, a run
// of bytes, a list or a dictionary. Equality is strict about the type: the Boolean true is not
// the integer 1, and the integer 1 is not the real 1.0. The typed accessors answer nothing for a
// value of another type, so a caller never mistakes one for the other.
class PrefValue {
  public:
    using Bytes = std::vector<uint8_t>;
    using List = std::vector<PrefValue>;
    // Keys are looked up by std::string_view without making a std::string.
    using Dictionary = std::map<std::string, PrefValue, std::less<>>;

    enum class Type : uint8_t { boolean, integer, real, text, date, data, list, dictionary };

    PrefValue(bool b) : v_(b) {}
    PrefValue(int i) : v_(int64_t{i}) {}
    PrefValue(int64_t i) : v_(i) {}
    PrefValue(double d) : v_(d) {}
    PrefValue(std::string s) : v_(std::move(s)) {}
    PrefValue(std::string_view s) : v_(std::string(s)) {}
    // Without this, a string literal would turn into a Boolean.
    PrefValue(const char* s) : v_(std::string(s)) {}
    PrefValue(Date d) : v_(d) {}
    PrefValue(Bytes b) : v_(std::move(b)) {}
    PrefValue(List l) : v_(std::move(l)) {}
    PrefValue(Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool is(Type t) const { return type() == t; }

    std::optional<bool> asBool() const { return get<bool>(); }
    std::optional<int64_t> asInt() const { return get<int64_t>(); }
    std::optional<double> asReal() const { return get<double>(); }
    // An integer or a real number as a double, as the Mac's number type reads either one.
    std::optional<double> asNumber() const {
        if (auto i = asInt())
            return static_cast<double>(*i);
        return asReal();
    }
    std::optional<Date> asDate() const { return get<Date>(); }
    // The larger values are answered in place; nullptr for a value of another type.
    const std::string* asText() const { return std::get_if<std::string>(&v_); }
    const Bytes* asData() const { return std::get_if<Bytes>(&v_); }
    const List* asList() const { return std::get_if<List>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }

    bool operator==(const PrefValue& other) const = default;

  private:
    template <typename T>
    std::optional<T> get() const {
        if (auto p = std::get_if<T>(&v_))
            return *p;
        return std::nullopt;
    }

    // The order of the alternatives follows `Type`.
    std::variant<bool, int64_t, double, std::string, Date, Bytes, List, Dictionary> v_;
};

}  // namespace mac
