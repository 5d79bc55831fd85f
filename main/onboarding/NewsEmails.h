#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/Clock.h"

namespace cv::NewsEmails {

// What a sign-up or sign-off came to: nothing for success, else the text to show the user.
using Outcome = std::optional<std::string>;
using Done = std::function<void(Outcome)>;

// The outcome texts.
inline constexpr const char* badAddressText = "The website address isn't right.";
inline constexpr const char* offlineText = "No internet connection. Please try again when you're online.";
inline constexpr const char* tryAgainText = "Please try again in a moment.";
// How long a request may take.
inline constexpr mac::TimeInterval timeout = 20;

// The subscribed address ("newsEmail").
std::optional<std::string> email();
// Signed up: "newsOn" is true and an address is stored.
bool isOn();
std::optional<mac::Date> signedUpAt();
// The web site's root: "CVNewsURL" when present, else the product's site.
std::string site();
// This installation's anonymous identifier, 32 lower-case hexadecimal digits; a missing or
// malformed one is replaced by a new one, which is stored.
std::string appKey();
// Whether `address`, trimmed of spaces and tabs, looks like an e-mail address.
bool isValid(const std::string& address);
// The sign-up body for `address`, which it trims and lower-cases.
nlohmann::json payload(const std::string& address);

// Signs `address` up; on success stores it (trimmed, lower-cased), "newsOn" and the date. `done`
// gets the outcome on the main thread.
void subscribe(const std::string& address, Done done = nullptr);
// Signs the stored address off; without one only clears "newsOn" and reports success at once.
void unsubscribe(Done done = nullptr);

// Asks for an address in an alert until one passes `isValid`; the text as typed, or nothing when
// the user cancelled.
std::optional<std::string> askForEmail(const std::string& title, const std::optional<std::string>& current);

// The outcome of a reply: `received` false when no reply came.
Outcome outcomeOf(bool received, int status, const std::string& body);

}  // namespace cv::NewsEmails
