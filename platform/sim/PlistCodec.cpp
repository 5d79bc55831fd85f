#include "platform/sim/PlistCodec.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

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

// Converts one node. Answers nothing for a node no preference can hold; sets `tooDeep` when the
// nesting passes the limit, which refuses the whole list.
std::optional<PrefValue> fromNode(plist_t node, int depth, bool& tooDeep) {
    if (depth > kMaxDepth) {
        tooDeep = true;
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
            char* raw = nullptr;
            plist_get_string_val(node, &raw);
            CString s(raw);
            return PrefValue(std::string(s ? s.get() : ""));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Before the epoch the library hands the fraction back without its sign.
            double fraction = std::abs(usec) / 1e6;
            double since = sec < 0 ? sec - fraction : sec + fraction;
            return PrefValue(Date{kPlistEpoch + since});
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
                if (auto v = fromNode(item, depth + 1, tooDeep))
                    list.push_back(std::move(*v));
                if (tooDeep)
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
                if (auto v = fromNode(item, depth + 1, tooDeep))
                    dict.insert_or_assign(std::string(key ? key.get() : ""), std::move(*v));
                if (tooDeep)
                    break;
            }
            std::free(it);
            if (tooDeep)
                return std::nullopt;
            return PrefValue(std::move(dict));
        }
        default:
            // Keys outside a dictionary, archiver identifiers: nothing a preference can hold.
            return std::nullopt;
    }
}

plist_t toNode(const PrefValue& value) {
    switch (value.type()) {
        case PrefValue::Type::boolean:
            return plist_new_bool(*value.asBool() ? 1 : 0);
        case PrefValue::Type::integer:
            return plist_new_uint(static_cast<uint64_t>(*value.asInt()));
        case PrefValue::Type::real:
            return plist_new_real(*value.asReal());
        case PrefValue::Type::text:
            return plist_new_string(value.asText()->c_str());
        case PrefValue::Type::date: {
            double since = value.asDate()->sinceEpoch - kPlistEpoch;
            if (!std::isfinite(since) || since >= std::numeric_limits<int32_t>::max() ||
                since <= std::numeric_limits<int32_t>::min())
                return nullptr;
            double whole = std::trunc(since);
            auto usec = static_cast<int32_t>(std::lround((since - whole) * 1e6));
            return plist_new_date(static_cast<int32_t>(whole), usec);
        }
        case PrefValue::Type::data: {
            const auto& bytes = *value.asData();
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        case PrefValue::Type::list: {
            PlistPtr array(plist_new_array());
            for (const auto& item : *value.asList()) {
                plist_t node = toNode(item);
                if (!node)
                    return nullptr;
                plist_array_append_item(array.get(), node);
            }
            return array.release();
        }
        case PrefValue::Type::dictionary: {
            PlistPtr dict(plist_new_dict());
            for (const auto& [key, item] : *value.asDictionary()) {
                plist_t node = toNode(item);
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
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root)
        return std::nullopt;
    bool tooDeep = false;
    auto value = fromNode(root.get(), 0, tooDeep);
    if (tooDeep)
        return std::nullopt;
    return value;
}

std::optional<std::string> encodePlist(const PrefValue& value, PlistFormat format) {
    PlistPtr root(toNode(value));
    if (!root)
        return std::nullopt;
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
