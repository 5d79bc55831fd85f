/*
 * Checks that a PrefValue's type counts as much as its content. A table of look-alike values is
 * compared pair by pair, a second table runs one value of each listed type through the typed
 * accessors, and the last test covers construction from a string literal. The tests share no state
 * and touch no files, so they can run in any order.
 */
#include "platform/PrefValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mac;

namespace {

// One value of each kind that a careless comparison would take for another: true and 1,
// false and 0, 1 and 1.0, "1" and 1, a date and its number of seconds.
std::vector<std::pair<std::string, PrefValue>> lookAlikes() {
    // Rows must differ from one another in type or content, since the equality test expects a
    // match only where a row meets itself. The text before each value only labels failures.
    return {
        {"true", PrefValue(true)},
        {"false", PrefValue(false)},
        {"int 1", PrefValue(1)},
        {"int 0", PrefValue(0)},
        {"real 1.0", PrefValue(1.0)},
        {"real 0.0", PrefValue(0.0)},
        {"text 1", PrefValue("1")},
        {"text true", PrefValue("true")},
        {"empty text", PrefValue("")},
        {"date 1", PrefValue(Date{1})},
        {"data 01", PrefValue(PrefValue::Bytes{1})},
        {"empty data", PrefValue(PrefValue::Bytes{})},
        {"list [1]", PrefValue(PrefValue::List{PrefValue(1)})},
        {"list [true]", PrefValue(PrefValue::List{PrefValue(true)})},
        {"empty list", PrefValue(PrefValue::List{})},
        {"dict {a: 1}", PrefValue(PrefValue::Dictionary{{"a", PrefValue(1)}})},
        {"dict {a: true}", PrefValue(PrefValue::Dictionary{{"a", PrefValue(true)}})},
        {"empty dict", PrefValue(PrefValue::Dictionary{})},
    };
}

TEST(PrefValue, EqualOnlyToTheSameTypeAndValue) {
    auto values = lookAlikes();
    for (size_t i = 0; i < values.size(); ++i) {
        // Starting at 0 rather than at i tries each pair in both orders, so a one-sided == is
        // caught too: 18 rows give 324 comparisons.
        for (size_t j = 0; j < values.size(); ++j) {
            EXPECT_EQ(values[i].second == values[j].second, i == j)
                << values[i].first << " vs " << values[j].first;
        }
    }
}

TEST(PrefValue, TypedAccessorsAnswerOnlyForTheirOwnType) {
    struct Row {
        PrefValue value;
        PrefValue::Type type;
    };
    std::vector<Row> rows = {
        {PrefValue(true), PrefValue::Type::boolean},
        {PrefValue(int64_t{1}), PrefValue::Type::integer},
        {PrefValue(1.0), PrefValue::Type::real},
        {PrefValue("on"), PrefValue::Type::text},
        {PrefValue(Date{5}), PrefValue::Type::date},
        {PrefValue(PrefValue::Bytes{1, 2}), PrefValue::Type::data},
        {PrefValue(PrefValue::List{}), PrefValue::Type::list},
        {PrefValue(PrefValue::Dictionary{}), PrefValue::Type::dictionary},
    };
    for (const auto& row : rows) {
        const PrefValue& v = row.value;
        SCOPED_TRACE(static_cast<int>(row.type));
        EXPECT_EQ(v.type(), row.type);
        EXPECT_EQ(v.asBool().has_value(), row.type == PrefValue::Type::boolean);
        EXPECT_EQ(v.asInt().has_value(), row.type == PrefValue::Type::integer);
        EXPECT_EQ(v.asReal().has_value(), row.type == PrefValue::Type::real);
        EXPECT_EQ(v.asDate().has_value(), row.type == PrefValue::Type::date);
        // These accessors answer with a pointer, null for another type. The empty list and
        // dictionary rows must still give a non-null one: empty is not absent.
        EXPECT_EQ(v.asText() != nullptr, row.type == PrefValue::Type::text);
        EXPECT_EQ(v.asData() != nullptr, row.type == PrefValue::Type::data);
        EXPECT_EQ(v.asList() != nullptr, row.type == PrefValue::Type::list);
        EXPECT_EQ(v.asDictionary() != nullptr, row.type == PrefValue::Type::dictionary);
        // asNumber spans two types: 1 and 1.0 both answer, while true and the date do not.
        bool numeric = row.type == PrefValue::Type::integer || row.type == PrefValue::Type::real;
        EXPECT_EQ(v.asNumber().has_value(), numeric);
    }
}

// A literal decays to a pointer, which C++ converts to bool in preference to std::string, so
// without a constructor taking it as text "no" would become true.
TEST(PrefValue, StringLiteralIsTextNotBoolean) {
    EXPECT_EQ(PrefValue("no").type(), PrefValue::Type::text);
    EXPECT_EQ(*PrefValue("no").asText(), "no");
}

}  // namespace
