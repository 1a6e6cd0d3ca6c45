/*
 * Checks the menu tree, in which a container owns its children through shared pointers and a child
 * keeps raw pointers back to its containers. The tree tests build nodes by hand, link them with
 * insert_items and then compare both directions, or the error of a refused insertion. The
 * remaining tests run names, accelerators and mnemonics through their conversion functions.
 */
#include "desk/commands/menu_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace desk::commands {
namespace {

using NodePtr = std::shared_ptr<MenuNode>;

NodePtr node(MenuKind kind, std::string id = "") {
    auto made = std::make_shared<MenuNode>();
    made->kind = kind;
    made->item_id = std::move(id);
    return made;
}

// A chain of `levels` submenus below `top`; gives the innermost.
NodePtr chain(const NodePtr& top, int levels) {
    NodePtr at = top;
    for (int i = 0; i < levels; ++i) {
        auto next = node(MenuKind::Submenu);
        // EXPECT, because ASSERT needs a function that returns void; after a failure the loop goes
        // on.
        EXPECT_TRUE(insert_items(*at, at->children.size(), {next}));
        at = next;
    }
    return at;
}

TEST(MenuTree, InsertKeepsOrderAndParents) {
    auto menu = node(MenuKind::Menu);
    auto a = node(MenuKind::Normal, "a"), b = node(MenuKind::Normal, "b");
    auto c = node(MenuKind::Normal, "c");
    ASSERT_TRUE(insert_items(*menu, 0, {a, c}));
    // Index 1 lies between a and c, so c moves on to index 2.
    ASSERT_TRUE(insert_items(*menu, 1, {b}));
    ASSERT_EQ(menu->children, (std::vector<NodePtr>{a, b, c}));
    EXPECT_EQ(b->parents, (std::vector<MenuNode*>{menu.get()}));

    // One node shown in two places has two parents; taking it out of one leaves the other.
    auto sub = node(MenuKind::Submenu);
    ASSERT_TRUE(insert_items(*sub, 0, {b}));
    EXPECT_EQ(b->parents.size(), 2u);
    EXPECT_EQ(remove_item_at(*menu, 1), b);
    EXPECT_EQ(b->parents, (std::vector<MenuNode*>{sub.get()}));
    EXPECT_EQ(menu->children, (std::vector<NodePtr>{a, c}));
}

TEST(MenuTree, ADestroyedContainerLeavesItsItemsParents) {
    auto item = node(MenuKind::Normal);
    {
        // The block holds the only owner of the submenu. The item outlives it, so the raw pointer
        // in its parents has to go or it would dangle.
        auto sub = node(MenuKind::Submenu);
        ASSERT_TRUE(insert_items(*sub, 0, {item}));
        EXPECT_EQ(item->parents.size(), 1u);
    }
    EXPECT_TRUE(item->parents.empty());
}

TEST(MenuTree, RefusesCyclesAndChangesNothing) {
    auto menu = node(MenuKind::Menu);
    auto sub = node(MenuKind::Submenu);
    auto inner = node(MenuKind::Submenu);
    ASSERT_TRUE(insert_items(*menu, 0, {sub}));
    ASSERT_TRUE(insert_items(*sub, 0, {inner}));
    struct Case {
        const char* name;
        NodePtr container;
        NodePtr item;
    };
    // The items stand zero, one and two levels above their container in the tree menu, sub, inner.
    const Case cases[] = {
        {"itself", sub, sub},
        {"its parent", inner, sub},
        {"its grandparent", inner, menu},
    };
    for (const auto& c : cases) {
        auto before = c.container->children;
        // The harmless node comes first: linking the items one by one and stopping at the bad one
        // would leave it behind, and the comparison with `before` would show it.
        auto inserted = insert_items(*c.container, 0, {node(MenuKind::Normal), c.item});
        ASSERT_FALSE(inserted) << c.name;
        EXPECT_EQ(inserted.error().message, "a menu cannot hold itself") << c.name;
        EXPECT_EQ(c.container->children, before) << c.name;
    }
}

TEST(MenuTree, RefusesNestingDeeperThanTheLimit) {
    auto menu = node(MenuKind::Menu);
    // With the chain's kMaxMenuDepth - 1 submenus below the menu, the next one is number
    // kMaxMenuDepth and still fits; one more, even empty, does not.
    auto bottom = chain(menu, kMaxMenuDepth - 1);
    ASSERT_TRUE(insert_items(*bottom, 0, {node(MenuKind::Submenu)}));  // exactly the limit
    auto deepest = bottom->children[0];
    auto too_deep = insert_items(*deepest, 0, {node(MenuKind::Submenu)});
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().message, "menus nested too deeply");

    // A tall subtree put in near the top counts with its own height.
    auto other = node(MenuKind::Menu);
    auto tower = node(MenuKind::Submenu);
    // The tower is kMaxMenuDepth submenus tall, itself included. Directly below a menu it just
    // fits; below `lower` it would reach one level too far.
    chain(tower, kMaxMenuDepth - 1);
    auto hung = insert_items(*other, 0, {tower});
    ASSERT_TRUE(hung);
    auto lower = node(MenuKind::Submenu);
    ASSERT_TRUE(insert_items(*other, 1, {lower}));
    EXPECT_FALSE(insert_items(*lower, 0, {tower}));
}

TEST(MenuTree, FindsTheFirstIdDepthFirst) {
    auto menu = node(MenuKind::Menu);
    auto sub = node(MenuKind::Submenu, "sub");
    auto deep = node(MenuKind::Normal, "x");
    auto later = node(MenuKind::Normal, "x");
    ASSERT_TRUE(insert_items(*sub, 0, {deep}));
    ASSERT_TRUE(insert_items(*menu, 0, {sub, later}));
    // Both nodes have the id "x". Depth first goes into `sub` before its sibling, so the deeper
    // node wins; a level-by-level search would give `later`.
    EXPECT_EQ(find_item(*menu, "x"), deep);
    EXPECT_EQ(find_item(*menu, "sub"), sub);
    EXPECT_EQ(find_item(*menu, "none"), nullptr);
    EXPECT_EQ(find_item(*sub, "sub"), nullptr);  // the node itself is not below it
}

TEST(MenuNames, KindsAndActionsRoundTrip) {
    for (auto kind : {MenuKind::Menu, MenuKind::Submenu, MenuKind::Normal, MenuKind::Check,
                      MenuKind::Separator, MenuKind::Predefined}) {
        EXPECT_EQ(kind_by_name(kind_name(kind)), kind);
    }
    // Names are matched exactly: neither a capital nor the camel-case form of an action is
    // accepted.
    EXPECT_EQ(kind_by_name("Menu"), std::nullopt);
    EXPECT_EQ(action_by_name("select_all"), PredefinedAction::SelectAll);
    EXPECT_EQ(action_text(PredefinedAction::Fullscreen), "Toggle Full Screen");
    EXPECT_EQ(action_name(PredefinedAction::CloseWindow), "close_window");
    EXPECT_EQ(action_by_name("selectAll"), std::nullopt);
}

TEST(MenuAccelerators, ParsesBothForms) {
    // The modifiers are single values joined with |, so they are turned into plain numbers first.
    constexpr unsigned kCtrl = unsigned(Modifier::Control), kShift = unsigned(Modifier::Shift),
                       kAlt = unsigned(Modifier::Alt), kSuper = unsigned(Modifier::Super);
    struct Case {
        const char* text;
        std::optional<Accelerator> parsed;
    };
    // Letters come out in lower case and key names in GDK's spelling, so "Enter" gives "Return".
    // In "Ctrl++" the second plus is the key, while "Ctrl+" has no key and fails. In the bracket
    // form an unclosed bracket, a missing key or a modifier after the key fails too.
    const Case cases[] = {
        {"Ctrl+Shift+Q", Accelerator{kCtrl | kShift, "q"}},
        {"CmdOrCtrl+O", Accelerator{kCtrl, "o"}},
        {"commandorcontrol+o", Accelerator{kCtrl, "o"}},
        {"Alt+F4", Accelerator{kAlt, "F4"}},
        {"Option+Meta+x", Accelerator{kAlt | kSuper, "x"}},
        {"F11", Accelerator{0, "F11"}},
        {"Ctrl++", Accelerator{kCtrl, "+"}},
        {"Ctrl+Plus", Accelerator{kCtrl, "plus"}},
        {"Shift+Enter", Accelerator{kShift, "Return"}},
        {"Ctrl+PageDown", Accelerator{kCtrl, "Page_Down"}},
        {"<Control>q", Accelerator{kCtrl, "q"}},
        {"<Primary><Shift>Z", Accelerator{kCtrl | kShift, "z"}},
        {"<Alt>Home", Accelerator{kAlt, "Home"}},
        {"Hyper+", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"", std::nullopt},
        {"Hyper+Q", std::nullopt},
        {"<Hyper>q", std::nullopt},
        {"<Control", std::nullopt},
        {"<Control>", std::nullopt},
        {"<Control>q<Shift>", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_accelerator(c.text), c.parsed) << c.text;
    }
}

TEST(MenuMnemonics, AmpersandBecomesGtkUnderscore) {
    struct Case {
        const char* text;
        const char* gtk;
    };
    // GTK reads a single underscore as the mnemonic mark, so one already in the text is doubled:
    // "snake_case" gives "snake__case". A doubled ampersand stands for a literal one and marks
    // nothing.
    const Case cases[] = {
        {"&File", "_File"},
        {"Save &As", "Save _As"},
        {"Fish && Chips", "Fish & Chips"},
        {"snake_case", "snake__case"},
        {"plain", "plain"},
        {"trailing&", "trailing_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gtk_mnemonic(c.text), c.gtk) << c.text;
    }
}

}  // namespace
}  // namespace desk::commands
