/*
 * Checks how settings move once from a former preferences domain into the current one, and how
 * starting at login is first enabled. Each table row prepares both domains and the simulated login
 * item, calls SettingsCarryOver::run, then compares the whole current domain, the survival of the
 * former one and the number of registration attempts. A key already present wins over the former
 * value, and a former domain with content is removed after copying. The stored mark
 * carriedOverOldSettings keeps a later run from reading the former domain again.
 */
#include "main/core/fixes/SettingsCarryOver.h"
#include "platform/Preferences.h"
#include "platform/sim/SimLoginItem.h"
#include "tests/core/CoreFixture.h"

namespace cv {
namespace {

using D = mac::PrefValue::Dictionary;

class SettingsCarryOverTest : public test::CoreFixture {
  protected:
    // The login item is reached through static calls, so its status and attempt count would
    // otherwise carry over from one test to the next.
    void SetUp() override {
        CoreFixture::SetUp();
        mac::sim::SimLoginItem::reset();
    }
};

TEST_F(SettingsCarryOverTest, Rules) {
    struct Row {
        const char* name;
        D current;
        // nullopt removes the former domain, while an empty dictionary stores one without keys.
        // The two differ afterwards: the empty one is left in place.
        std::optional<D> former;
        mac::LoginItem::Status login;
        D expectedCurrent;  // besides "carriedOverOldSettings", which is always true afterwards
        bool formerRemains;
        // Counts attempts to register, so it is 0 when the login item is already enabled or when
        // startAtLoginSet is not a real Boolean, such as the integer 1.
        int registrations;
    } rows[] = {
        {"no former domain", {}, std::nullopt, mac::LoginItem::Status::notRegistered, {}, false, 0},
        {"empty former domain stays", {}, D{}, mac::LoginItem::Status::notRegistered, {}, true, 0},
        {"missing keys copied, present ones kept",
         {{"homeEnd", false}},
         D{{"homeEnd", true}, {"altTab", false}, {"excludedApps", mac::PrefValue::List{"a"}}},
         mac::LoginItem::Status::notRegistered,
         {{"homeEnd", false}, {"altTab", false}, {"excludedApps", mac::PrefValue::List{"a"}}},
         false,
         0},
        {"start at login restored",
         {},
         D{{"startAtLoginSet", true}},
         mac::LoginItem::Status::notRegistered,
         {{"startAtLoginSet", true}},
         false,
         1},
        {"start at login already enabled",
         {},
         D{{"startAtLoginSet", true}},
         mac::LoginItem::Status::enabled,
         {{"startAtLoginSet", true}},
         false,
         0},
        {"start at login not a Boolean",
         {},
         D{{"startAtLoginSet", int64_t{1}}},
         mac::LoginItem::Status::notRegistered,
         {{"startAtLoginSet", int64_t{1}}},
         false,
         0},
        {"already carried over: former domain not read",
         {{"carriedOverOldSettings", true}},
         D{{"altTab", false}},
         mac::LoginItem::Status::notRegistered,
         {},
         true,
         0},
        {"windows shortcuts off: task manager off",
         {{"windowsShortcuts", false}},
         std::nullopt,
         mac::LoginItem::Status::notRegistered,
         {{"windowsShortcuts", false}, {"taskManager", false}},
         false,
         0},
        {"task manager stored: left alone",
         {{"windowsShortcuts", false}, {"taskManager", true}, {"carriedOverOldSettings", true}},
         std::nullopt,
         mac::LoginItem::Status::notRegistered,
         {{"windowsShortcuts", false}, {"taskManager", true}},
         false,
         0},
        {"windows shortcuts not a Boolean",
         {{"windowsShortcuts", int64_t{0}}},
         std::nullopt,
         mac::LoginItem::Status::notRegistered,
         {{"windowsShortcuts", int64_t{0}}},
         false,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        mac::Preferences::setPersistentDomain(mac::Preferences::appDomain, row.current);
        if (row.former)
            mac::Preferences::setPersistentDomain(mac::Preferences::formerAppDomain, *row.former);
        else
            mac::Preferences::removePersistentDomain(mac::Preferences::formerAppDomain);
        // Resetting comes before setting the status, so each row counts its attempts from zero and
        // starts from its own status.
        mac::sim::SimLoginItem::reset();
        mac::sim::SimLoginItem::setStatus(row.login);

        SettingsCarryOver::run();

        // The mark is added here rather than in each row. As whole domains are compared, a key
        // that run stores without need fails the row just as a missing one does.
        D expected = row.expectedCurrent;
        expected.insert_or_assign("carriedOverOldSettings", true);
        EXPECT_EQ(mac::Preferences::persistentDomain(mac::Preferences::appDomain), expected);
        EXPECT_EQ(mac::Preferences::persistentDomain(mac::Preferences::formerAppDomain).has_value(),
                  row.formerRemains);
        EXPECT_EQ(mac::sim::SimLoginItem::registrationAttempts(), row.registrations);
    }
}

TEST_F(SettingsCarryOverTest, StartAtLoginIsTriedOnTheFirstRunOnly) {
    // The first attempt is refused, yet startAtLoginSet must still be stored. It records that the
    // attempt was made, not that it worked.
    mac::sim::SimLoginItem::setRefusesRegistration(true);
    SettingsCarryOver::enableStartAtLoginFirstTime();
    EXPECT_EQ(mac::sim::SimLoginItem::registrationAttempts(), 1);
    EXPECT_EQ(mac::Preferences::standard().boolean("startAtLoginSet"), true);
    mac::sim::SimLoginItem::setRefusesRegistration(false);
    // Registration would succeed now, but the stored mark prevents a second attempt. The count
    // stays at 1 and the status stays notRegistered, so a login item that was refused or turned
    // off is not forced back on at each start.
    SettingsCarryOver::enableStartAtLoginFirstTime();
    EXPECT_EQ(mac::sim::SimLoginItem::registrationAttempts(), 1);
    EXPECT_EQ(mac::LoginItem::status(), mac::LoginItem::Status::notRegistered);
}

}  // namespace
}  // namespace cv
