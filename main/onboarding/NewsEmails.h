#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Clock.h"
#include "platform/WebRequest.h"

namespace cv::NewsEmails {

// What a sign-up or sign-off came to: nothing for success, else the text to show the user.
using Outcome = std::optional<std::string>;
using Done = std::function<void(Outcome)>;

// The outcome texts.
inline constexpr const char* badAddressText = "The website address isn't right.";
inline constexpr const char* offlineText = "No internet connection. Please try again when you're online.";
inline constexpr const char* tryAgainText = "Please try again in a moment.";
inline constexpr const char* timedOutText = "The site didn't answer in time. Please try again in a moment.";
inline constexpr const char* insecureText =
    "Corvalen couldn't make a secure connection to the site. Please try again later.";
// The keys its state is stored under.
inline constexpr std::string_view emailKey = "newsEmail";
inline constexpr std::string_view onKey = "newsOn";
inline constexpr std::string_view signedUpAtKey = "newsSignedUpAt";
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

// Moves the subscription to `address`: signs it up first and, only once that succeeded, signs
// the address stored before off. A failed sign-up leaves the old address signed up; `done` gets
// the first failure.
void change(const std::string& address, Done done = nullptr);

// Asks for an address in an alert until one passes `isValid`; the text as typed, or nothing when
// the user cancelled.
std::optional<std::string> askForEmail(const std::string& title, const std::optional<std::string>& current);

// The outcome of a request's response: success, the site's "error" text bounded for showing, or
// the text for the way the request failed.
Outcome outcomeOf(const mac::WebResponse& response);

}  // namespace cv::NewsEmails
