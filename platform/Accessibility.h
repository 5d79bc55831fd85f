#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Geometry.h"

namespace mac {

// Results of Accessibility calls, with the system's numbers so that they can be logged as it
// logs them.
enum class AXError : int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    cannotComplete = -25204,  // also what a call that ran out of its messaging time-out gives
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notImplemented = -25208,
    apiDisabled = -25211,  // the process is not trusted for Accessibility
    noValue = -25212,
};

// A range of text in UTF-16 code units, as text elements count.
struct TextRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

class AXElement;

// A dictionary inside an attribute's value (such as one of a window's sections): texts and
// elements under text keys.
using AXDictionary = std::map<std::string, std::variant<std::string, AXElement>, std::less<>>;

// A value of an attribute. Positions are in window-server coordinates (top left of the primary
// screen, y down).
using AXValue = std::variant<bool, int64_t, double, std::string, Point, Size, Rect, TextRange, AXElement,
                             std::vector<AXElement>, std::vector<AXDictionary>>;

// Either a value or the error that kept the call from giving one.
template <class T>
class AXResult {
  public:
    AXResult(T value) : value_(std::move(value)) {}
    AXResult(AXError error) : error_(error == AXError::success ? AXError::failure : error) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    AXError error() const { return error_; }
    const T& value() const { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }

  private:
    std::optional<T> value_;
    AXError error_ = AXError::success;
};

// A reference to one user-interface element of an application (or the system-wide element),
// as Accessibility hands them out. Copies refer to the same element and share its messaging
// time-out; a default-made element refers to nothing and every call on it fails.
//
// Every call but the Async ones is a message to the application that waits for its answer, up
// to the messaging time-out. The event taps run on the main thread, and while it waits every key
// and click of the session waits too: on the main thread, read with a time-out far below a
// frame (or use what was read before) and write with the Async calls.
class AXElement {
  public:
    AXElement() = default;

    // The element that answers for the whole system: the focused application and element, and
    // the element under a point.
    static AXElement systemWide();
    // The element of the application with this process identifier.
    static AXElement application(int32_t pid);

    bool isValid() const { return state_ != nullptr; }

    // Reads one attribute ("AXWindows", "AXPosition", ...). Fails with `attributeUnsupported`,
    // `noValue`, `cannotComplete` (the application did not answer within the time-out),
    // `invalidUIElement` (the element is gone) or `apiDisabled` (no Accessibility trust).
    AXResult<AXValue> attribute(std::string_view name) const;
    // The attribute as a T; any error, or a value of another type, gives nothing.
    template <class T>
    std::optional<T> get(std::string_view name) const {
        AXResult<AXValue> r = attribute(name);
        if (!r)
            return std::nullopt;
        if (const T* v = std::get_if<T>(&r.value()))
            return *v;
        return std::nullopt;
    }
    // Reads several attributes in one message to the application, each with its own result, in
    // the order asked. Fails as a whole only when the message does (no trust, element gone, no
    // answer in time).
    AXResult<std::vector<AXResult<AXValue>>> attributes(const std::vector<std::string_view>& names) const;
    AXResult<std::vector<std::string>> attributeNames() const;
    AXResult<bool> isAttributeSettable(std::string_view name) const;
    AXError setAttribute(std::string_view name, const AXValue& value) const;
    AXError performAction(std::string_view action) const;

    // Writes and actions sent without waiting: the call returns at once and the messages go to a
    // queue of this process's, one per application, which sends each message once the one before
    // it was answered or timed out. Writes given together are sent one after another, in order;
    // while they wait to be sent, a newer call writing the same attributes of the same element
    // takes their place, so the last one wins and a hung application's queue does not grow.
    // `done`, when given, runs on the main thread with the first error of the writes or success
    // (`cannotComplete` for a message not answered within the time-out; the application may
    // still act on it when it gets to it). A slow or hung application holds up only its own
    // messages. Any thread.
    using Write = std::pair<std::string, AXValue>;
    void setAttributesAsync(std::vector<Write> writes, std::function<void(AXError)> done = nullptr) const;
    void setAttributeAsync(std::string_view name, AXValue value,
                           std::function<void(AXError)> done = nullptr) const {
        setAttributesAsync({Write(std::string(name), std::move(value))}, std::move(done));
    }
    void performActionAsync(std::string_view action, std::function<void(AXError)> done = nullptr) const;

    // The deepest element at a point (window-server coordinates). On the system-wide element it
    // searches every application's windows, frontmost first.
    AXResult<AXElement> elementAtPosition(Point point) const;

    // The process that owns the element; 0 for the system-wide element.
    AXResult<int32_t> pid() const;

    // How long calls on this element wait for the application to answer; 0 restores the system
    // default. On the system-wide element it sets the default for every element.
    AXError setMessagingTimeout(double seconds) const;

    // The window server's number of a window element; fails for other elements and for windows
    // whose number the application does not tell. The number travels with the element
    // reference, so asking costs no message to the application.
    AXResult<uint32_t> windowNumber() const;

    // Two references to the same element are equal and hash alike.
    bool operator==(const AXElement& other) const;
    size_t hash() const;

    // For the implementation: the owning process and the element's identity in it.
    struct State;
    explicit AXElement(std::shared_ptr<State> state) : state_(std::move(state)) {}
    const std::shared_ptr<State>& state() const { return state_; }

  private:
    std::shared_ptr<State> state_;
};

// Accessibility trust of this process.
namespace Accessibility {
// Whether the user has granted this process Accessibility access. With `prompt` the system asks
// the user (once) when the access is missing.
bool isProcessTrusted(bool prompt = false);
// The system's messaging time-out in seconds, used by elements that set none.
constexpr double defaultMessagingTimeout = 6.0;
}  // namespace Accessibility

// Modifier bits of a menu item's command key ("AXMenuItemCmdModifiers"): Command is implied
// unless `noCommand` is set.
namespace MenuItemModifier {
constexpr int64_t none = 0;
constexpr int64_t shift = 1;
constexpr int64_t option = 2;
constexpr int64_t control = 4;
constexpr int64_t noCommand = 8;
}  // namespace MenuItemModifier

}  // namespace mac

template <>
struct std::hash<mac::AXElement> {
    size_t operator()(const mac::AXElement& e) const { return e.hash(); }
};
