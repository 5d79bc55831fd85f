#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mac {

// A value in a script's result: nothing, a Boolean, an integer, a real, a text or a list.
class ScriptValue {
  public:
    using List = std::vector<ScriptValue>;

    ScriptValue() = default;
    ScriptValue(bool b) : v_(b) {}
    ScriptValue(int64_t i) : v_(i) {}
    ScriptValue(int i) : v_(int64_t{i}) {}
    ScriptValue(double d) : v_(d) {}
    ScriptValue(std::string s) : v_(std::move(s)) {}
    ScriptValue(const char* s) : v_(std::string(s)) {}
    ScriptValue(List l) : v_(std::move(l)) {}

    bool isNothing() const { return v_.index() == 0; }
    const std::string* text() const { return std::get_if<std::string>(&v_); }
    const List* list() const { return std::get_if<List>(&v_); }
    // An integer, or a real cut toward zero.
    std::optional<int64_t> integer() const;
    std::optional<double> number() const;

    bool operator==(const ScriptValue&) const = default;

  private:
    std::variant<std::monostate, bool, int64_t, double, std::string, List> v_;
};

// What a script's target reported when the script failed.
struct ScriptError {
    int32_t number = 0;
    // The error's message, when it carries one.
    std::optional<std::string> message;
};

// The outcome of running a script: its result, or the error that stopped it.
struct ScriptResult {
    std::optional<ScriptValue> value;
    std::optional<ScriptError> error;
};

// Scripts sent to other applications, and the permission to send them.
namespace AppleScript {

// Answers of `permissionToAutomate`, with the system's numbers.
inline constexpr int32_t permitted = 0;
inline constexpr int32_t notPermitted = -1743;
inline constexpr int32_t wouldRequireConsent = -1744;
inline constexpr int32_t applicationNotRunning = -600;

// Compiles and runs a script; blocks the calling thread until the target has answered. A source
// that does not compile gives neither a value nor an error. Any thread.
ScriptResult run(std::string_view source);

// Whether this application may send scripts to the application with that bundle identifier.
// With `askUserIfNeeded` the system may ask the user and then answers only once the user has.
int32_t permissionToAutomate(const std::string& bundleIdentifier, bool askUserIfNeeded);

}  // namespace AppleScript

}  // namespace mac
