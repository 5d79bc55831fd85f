#include "platform/sim/PlistCodec.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "platform/Utf8.h"
#include "platform/sim/BinaryPlist.h"

namespace mac::sim {

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double kPlistEpoch = 978307200;
// Deeper nesting is not a preferences file; refusing it keeps the recursion bounded.
constexpr int kMaxDepth = 64;

struct PlistDeleter {
    void operator()(void* p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using CString = std::unique_ptr<char, FreeDeleter>;

// Text a preference can hold: UTF-8 without NUL characters, which the file's writer could not
// keep (the library takes texts as C strings).
bool isStorableText(std::string_view text) {
    return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

// Dates. The library keeps a date as whole seconds and microseconds from the format's epoch and
// writes it as one number, whose fraction it truncates to microseconds when reading; some
// microseconds therefore come back one early, and a file written elsewhere may hold a fraction
// no write here can give. Reading snaps a date to what a write and a read give back, and writing
// nudges the microseconds so that such a date comes back exactly: reading and writing again and
// again never moves a date.

// Seconds from the epoch of a date read as seconds and unsigned microseconds.
double sinceFrom(int64_t sec, int64_t usec) {
    double fraction = static_cast<double>(std::abs(usec)) / 1e6;
    return sec < 0 ? static_cast<double>(sec) - fraction : static_cast<double>(sec) + fraction;
}

// The seconds and microseconds the library reads back from the number it writes for `sec` and
// `usec`.
std::pair<int64_t, int64_t> readBack(int64_t sec, int64_t usec) {
    double number = static_cast<double>(sec) + static_cast<double>(usec) / 1000000;
    auto whole = static_cast<int64_t>(number);
    return {whole, static_cast<int64_t>(std::fabs(number - static_cast<double>(whole)) * 1000000)};
}

// Whether the format holds the date. Within the second before the epoch the library reads a
// date back without its sign, so such a date would come back a second later.
bool isWritableDate(double since) {
    return std::isfinite(since) && since < std::numeric_limits<int32_t>::max() &&
           since > std::numeric_limits<int32_t>::min() && !(since < 0 && since > -1);
}

// The seconds and microseconds to write for `since`: those that read back nearest to it.
std::pair<int64_t, int64_t> partsToWrite(double since) {
    double whole = std::trunc(since);
    auto sec = static_cast<int64_t>(whole);
    int64_t usec = std::llround((since - whole) * 1e6);
    if (usec >= 1000000 || usec <= -1000000) {
        sec += usec > 0 ? 1 : -1;
        usec = 0;
    }
    const int64_t wanted = sec * 1000000 + usec;
    auto error = [&](int64_t written) {
        auto [s, u] = readBack(sec, written);
        return std::abs(s * 1000000 + (s < 0 ? -u : u) - wanted);
    };
    int64_t best = usec;
    for (int64_t candidate : {usec + 1, usec - 1, usec + 2, usec - 2}) {
        if (error(candidate) < error(best))
            best = candidate;
    }
    return {sec, best};
}

// The date as it comes back from writing and reading it.
double snappedDate(double since) {
    if (!isWritableDate(since))
        return since;
    auto [sec, usec] = partsToWrite(since);
    auto [readSec, readUsec] = readBack(sec, usec);
    return sinceFrom(readSec, readUsec);
}

// A date as a binary list holds it (seconds from the format's epoch), as a write and a read give
// it back: the library's reader splits it into whole seconds (kept to 32 bits) and microseconds.
Date dateFromFile(double since) {
    const auto whole = static_cast<int64_t>(since);
    const auto sec = static_cast<int32_t>(static_cast<uint32_t>(whole));
    const auto usec = static_cast<int32_t>((since - static_cast<double>(whole)) * 1000000);
    return Date{kPlistEpoch + snappedDate(sinceFrom(sec, usec))};
}

// Why a list cannot be read: a part of it is nested too deep or holds a text that is not one.
enum class Unreadable : uint8_t { no, tooDeep, badText };

// Converts one node. Answers nothing for a node no preference can hold; sets `problem` when the
// nesting passes the limit or a text cannot be read, which refuses the whole list.
std::optional<PrefValue> fromNode(plist_t node, int depth, Unreadable& problem) {
    if (depth > kMaxDepth) {
        problem = Unreadable::tooDeep;
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PrefValue(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return PrefValue(static_cast<int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PrefValue(d);
        }
        case PLIST_STRING: {
            // The length comes from the node: the text may hold a NUL, which a C string hides.
            uint64_t length = 0;
            const char* raw = plist_get_string_ptr(node, &length);
            std::string text = raw ? std::string(raw, static_cast<size_t>(length)) : std::string();
            if (!isStorableText(text)) {
                problem = Unreadable::badText;
                return std::nullopt;
            }
            return PrefValue(std::move(text));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return PrefValue(Date{kPlistEpoch + snappedDate(sinceFrom(sec, usec))});
        }
        case PLIST_DATA: {
            char* raw = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &raw, &length);
            CString bytes(raw);
            PrefValue::Bytes out;
            if (bytes)
                out.assign(reinterpret_cast<uint8_t*>(bytes.get()),
                           reinterpret_cast<uint8_t*>(bytes.get()) + length);
            return PrefValue(std::move(out));
        }
        case PLIST_ARRAY: {
            PrefValue::List list;
            uint32_t n = plist_array_get_size(node);
            list.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                plist_t item = plist_array_get_item(node, i);
                if (!item)
                    continue;
                if (auto v = fromNode(item, depth + 1, problem))
                    list.push_back(std::move(*v));
                if (problem != Unreadable::no)
                    return std::nullopt;
            }
            return PrefValue(std::move(list));
        }
        case PLIST_DICT: {
            PrefValue::Dictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it)
                return PrefValue(std::move(dict));
            for (;;) {
                char* rawKey = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &rawKey, &item);
                CString key(rawKey);
                if (!item)
                    break;
                std::string keyText = key ? key.get() : "";
                if (!isStorableText(keyText)) {
                    problem = Unreadable::badText;
                    break;
                }
                if (auto v = fromNode(item, depth + 1, problem))
                    dict.insert_or_assign(std::move(keyText), std::move(*v));
                if (problem != Unreadable::no)
                    break;
            }
            std::free(it);
            if (problem != Unreadable::no)
                return std::nullopt;
            return PrefValue(std::move(dict));
        }
        default:
            // Keys outside a dictionary, archiver identifiers: nothing a preference can hold.
            return std::nullopt;
    }
}

constexpr const char* kBadText = "a text is not valid UTF-8 or holds a NUL character";
constexpr const char* kBadKey = "a key is not valid UTF-8 or holds a NUL character";
constexpr const char* kBadDate = "a date is outside what the file format can hold";

// Makes the node of a value; nothing, with `why` set, when the value cannot be written.
plist_t toNode(const PrefValue& value, const char*& why) {
    switch (value.type()) {
        case PrefValue::Type::boolean:
            return plist_new_bool(*value.asBool() ? 1 : 0);
        case PrefValue::Type::integer:
            return plist_new_uint(static_cast<uint64_t>(*value.asInt()));
        case PrefValue::Type::real:
            return plist_new_real(*value.asReal());
        case PrefValue::Type::text:
            if (!isStorableText(*value.asText())) {
                why = kBadText;
                return nullptr;
            }
            return plist_new_string(value.asText()->c_str());
        case PrefValue::Type::date: {
            double since = value.asDate()->sinceEpoch - kPlistEpoch;
            if (!isWritableDate(since)) {
                why = kBadDate;
                return nullptr;
            }
            auto [sec, usec] = partsToWrite(since);
            return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec));
        }
        case PrefValue::Type::data: {
            const auto& bytes = *value.asData();
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        case PrefValue::Type::list: {
            PlistPtr array(plist_new_array());
            for (const auto& item : *value.asList()) {
                plist_t node = toNode(item, why);
                if (!node)
                    return nullptr;
                plist_array_append_item(array.get(), node);
            }
            return array.release();
        }
        case PrefValue::Type::dictionary: {
            PlistPtr dict(plist_new_dict());
            for (const auto& [key, item] : *value.asDictionary()) {
                if (!isStorableText(key)) {
                    why = kBadKey;
                    return nullptr;
                }
                plist_t node = toNode(item, why);
                if (!node)
                    return nullptr;
                plist_dict_set_item(dict.get(), key.c_str(), node);
            }
            return dict.release();
        }
    }
    return nullptr;
}

}  // namespace

std::optional<PrefValue> decodePlist(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    // The binary form is read by our own checked reader: the library aborts on some damaged
    // binary lists (a key holding a NUL) instead of refusing them. XML never holds a NUL byte.
    if (bytes.starts_with("bplist"))
        return readBinaryPlist(bytes, dateFromFile);
    if (bytes.find('\0') != std::string_view::npos)
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root)
        return std::nullopt;
    Unreadable problem = Unreadable::no;
    auto value = fromNode(root.get(), 0, problem);
    if (problem != Unreadable::no)
        return std::nullopt;
    return value;
}

namespace {

const char* unwritable(const PrefValue& value) {
    switch (value.type()) {
        case PrefValue::Type::text:
            return isStorableText(*value.asText()) ? nullptr : kBadText;
        case PrefValue::Type::date:
            return isWritableDate(value.asDate()->sinceEpoch - kPlistEpoch) ? nullptr : kBadDate;
        case PrefValue::Type::list:
            for (const auto& item : *value.asList()) {
                if (const char* why = unwritable(item))
                    return why;
            }
            return nullptr;
        case PrefValue::Type::dictionary:
            for (const auto& [key, item] : *value.asDictionary()) {
                if (!isStorableText(key))
                    return kBadKey;
                if (const char* why = unwritable(item))
                    return why;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

std::optional<std::string> unwritableReason(const PrefValue& value) {
    if (const char* why = unwritable(value))
        return why;
    return std::nullopt;
}

bool isWritableKey(std::string_view key) {
    return isStorableText(key);
}

std::optional<std::string> encodePlist(const PrefValue& value, PlistFormat format, std::string* problem) {
    const char* why = "the value cannot be written";
    PlistPtr root(toNode(value, why));
    if (!root) {
        if (problem)
            *problem = why;
        return std::nullopt;
    }
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml) {
        plist_to_xml(root.get(), &out, &length);
        std::optional<std::string> result;
        if (out)
            result.emplace(out, length);
        plist_to_xml_free(out);
        return result;
    }
    plist_to_bin(root.get(), &out, &length);
    std::optional<std::string> result;
    if (out)
        result.emplace(out, length);
    plist_to_bin_free(out);
    return result;
}

}  // namespace mac::sim
