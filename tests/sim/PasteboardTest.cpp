/*
 * Exercises the pasteboard through writing, clearing, looking up by name and releasing. Handles to
 * one name share contents and a change count, so what one handle writes another reads. The general
 * pasteboard is shared between the tests, so each clears it before writing.
 */
#include <gtest/gtest.h>

#include "platform/Pasteboard.h"

using namespace mac;

namespace {

TEST(Pasteboard, ItemsKeepSeveralTypesAndClearingMovesTheChangeCount) {
    Pasteboard pb = Pasteboard::general();
    // Measured from the present count, since earlier use may have moved it: if it stands at 4, the
    // clear returns 5 and the write leaves it at 5.
    int64_t start = pb.changeCount();
    EXPECT_EQ(pb.clearContents(), start + 1);

    PasteboardItem rich;
    rich.setString(PasteboardType::rtf, "{\\rtf1 bold}");
    rich.setString(PasteboardType::string, "bold");
    rich.setString("org.nspasteboard.TransientType", "");
    PasteboardItem picture;
    picture.setData(PasteboardType::png, {0x89, 'P', 'N', 'G'});
    ASSERT_TRUE(pb.writeItems({rich, picture}));
    EXPECT_EQ(pb.changeCount(), start + 1) << "writing does not move the count, clearing does";

    auto items = pb.items();
    ASSERT_EQ(items.size(), 2u);
    // Types come back in the order they were set, not sorted.
    EXPECT_EQ(items[0].types(), (std::vector<std::string>{PasteboardType::rtf, PasteboardType::string,
                                                          "org.nspasteboard.TransientType"}));
    EXPECT_EQ(items[0].string("org.nspasteboard.TransientType"), "");
    EXPECT_EQ(items[1].data(PasteboardType::png), (Bytes{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(pb.string(), "bold");
    EXPECT_FALSE(pb.data(PasteboardType::html));

    // Writing no items reports failure.
    EXPECT_FALSE(pb.writeItems({}));
    pb.clearContents();
    EXPECT_TRUE(pb.items().empty());
    EXPECT_FALSE(pb.string());
}

TEST(Pasteboard, NamedPasteboardsAreSeparateFromTheGeneralOne) {
    Pasteboard general = Pasteboard::general();
    Pasteboard find = Pasteboard::named("find");
    general.clearContents();
    general.setString("copied");
    find.clearContents();
    find.setString("searched");
    // Looked up afresh, so the text must live with the name, not in the handle that wrote it.
    EXPECT_EQ(Pasteboard::general().string(), "copied");
    EXPECT_EQ(Pasteboard::named("find").string(), "searched");
    // Setting a string adds to the first item rather than making a second.
    general.setString("<b>copied</b>", PasteboardType::html);
    EXPECT_EQ(general.items().size(), 1u);
}

TEST(Pasteboard, AReleasedNamedPasteboardIsGoneAndComesBackEmpty) {
    Pasteboard scratch = Pasteboard::named("com.corvalen.mac.test.released");
    scratch.clearContents();
    scratch.setString("scratch");
    // Filled so that the release below can be seen to leave it alone.
    Pasteboard::general().clearContents();
    Pasteboard::general().setString("kept");
    ASSERT_TRUE(Pasteboard::exists(scratch.name()));

    scratch.releaseGlobally();
    EXPECT_FALSE(Pasteboard::exists(scratch.name()));
    EXPECT_EQ(Pasteboard::general().string(), "kept");
    EXPECT_FALSE(Pasteboard::named("com.corvalen.mac.test.released").string());
    // The clear above moved this count, so 0 shows it starts anew.
    EXPECT_EQ(Pasteboard::named("com.corvalen.mac.test.released").changeCount(), 0);
}

}  // namespace
