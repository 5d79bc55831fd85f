/*
 * Exercises NotificationCenter through its public calls: observers are registered, notifications
 * posted, and the recorded labels compared. The first two tests use a local center and expect the
 * calls during post() itself. The last uses the shared default center with the main RunLoop, where
 * a post from another thread waits until the loop runs. Registration lasts as long as the returned
 * NotificationObserver, so each test keeps its tokens in scope.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/RunLoop.h"

using mac::Notification;
using mac::NotificationCenter;
using mac::NotificationObserver;

TEST(NotificationCenter, DeliversByNameAndObjectInOrderOfObservers) {
    NotificationCenter center;
    // Both hold 0 because only their addresses matter: the center tells senders apart by pointer.
    const int sender = 0, otherSender = 0;
    std::vector<std::string> calls;
    auto record = [&calls](std::string label) {
        return [&calls, label](const Notification&) { calls.push_back(label); };
    };
    // The array keeps the registrations alive during the posts. An empty name matches every posted
    // name, and an observer without an object accepts any sender.
    NotificationObserver observers[] = {
        center.addObserver("corvalenPauseChanged", record("pause")),
        center.addObserver("", record("all")),
        center.addObserver("corvalenPauseChanged", &sender, record("pause from sender")),
        center.addObserver("CorvalenUpdateBadgeChanged", record("badge")),
    };
    struct Row {
        std::string name;
        const void* object;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"corvalenPauseChanged", nullptr, {"pause", "all"}},
        {"corvalenPauseChanged", &sender, {"pause", "all", "pause from sender"}},
        {"corvalenPauseChanged", &otherSender, {"pause", "all"}},
        {"CorvalenUpdateBadgeChanged", nullptr, {"all", "badge"}},
        {"unobserved", nullptr, {"all"}},
    };
    for (const auto& row : rows) {
        calls.clear();
        center.post(row.name, row.object);
        EXPECT_EQ(calls, row.expected) << row.name;
    }
}

TEST(NotificationCenter, RemovedObserversAreNotCalled) {
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationObserver later;
    // The first observer removes itself and the one after it during the same delivery.
    NotificationObserver first = center.addObserver("n", [&](const Notification&) {
        calls.push_back("first");
        later.remove();
        first.remove();
    });
    // Assigned only now, but the first callback captured `later` by reference and so sees this
    // token when the post runs.
    later = center.addObserver("n", [&](const Notification&) { calls.push_back("later"); });
    auto dropped = center.addObserver("n", [&](const Notification&) { calls.push_back("dropped"); });
    auto kept = center.addObserver("n", [&](const Notification&) { calls.push_back("kept"); });
    // Overwriting a token ends its registration, just as remove() does.
    dropped = NotificationObserver();

    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "kept", "kept"}));
}

TEST(NotificationCenter, PostFromAnotherThreadArrivesOnTheMainThread) {
    auto& loop = mac::RunLoop::main();
    auto& center = NotificationCenter::defaultCenter();
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> versions;
    bool onMain = true;
    auto observer = center.addObserver("CorvalenUpdateBadgeChanged", [&](const Notification& n) {
        onMain = onMain && std::this_thread::get_id() == mainThread;
        const std::string* version = n.value<std::string>("version");
        versions.push_back(version ? *version : "none");
    });

    std::thread poster([&center] {
        for (const char* version : {"1.2", "1.3"})
            center.post(
                Notification{"CorvalenUpdateBadgeChanged", nullptr, {{"version", std::string(version)}}});
    });
    // Joining first means both posts have been made and nothing else touches `versions` when it is
    // checked.
    poster.join();
    EXPECT_TRUE(versions.empty()) << "delivered off the main thread";
    EXPECT_TRUE(loop.runUntil([&] { return versions.size() == 2; }, 10));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(versions, (std::vector<std::string>{"1.2", "1.3"}));
}
